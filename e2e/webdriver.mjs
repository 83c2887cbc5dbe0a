// A small W3C WebDriver client for WebKitWebDriver driving the real workbench binary.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as delay } from "node:timers/promises";

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ""}`);
    this.error = value?.error;
  }
}

// One WebKitWebDriver process; stop() ends it and with it the browser it started.
export class Driver {
  // `env` is the environment of the driver and so of the browser it starts.
  static async start(env = process.env) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], {
      stdio: ["ignore", "ignore", "pipe"],
      env,
    });
    let log = "";
    child.stderr.on("data", (chunk) => (log += chunk));
    const driver = new Driver(`http://127.0.0.1:${port}`, child, () => log);
    for (let attempt = 0; attempt < 100; attempt += 1) {
      try {
        const response = await fetch(`${driver.base}/status`);
        if (response.ok) return driver;
      } catch {
        // not listening yet
      }
      await delay(100);
    }
    child.kill("SIGKILL");
    throw new Error(`WebKitWebDriver did not start: ${log}`);
  }

  constructor(base, child, log) {
    this.base = base;
    this.child = child;
    this.log = log;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (!response.ok) throw new WebDriverError(response.status, value);
    return value;
  }

  async session(binary, args = ["--automation"]) {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args } },
      },
    });
    return new Session(this, value.sessionId);
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const exited = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.kill("SIGTERM");
    await Promise.race([exited, delay(3000)]);
    if (this.child.exitCode === null) this.child.kill("SIGKILL");
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  command(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  // Runs `source` (a function body) in the page; its return value comes back.
  execute(source, args = []) {
    return this.command("POST", "/execute/sync", { script: source, args });
  }

  // Runs `source` (a function body) whose last argument is the callback to answer with.
  executeAsync(source, args = []) {
    return this.command("POST", "/execute/async", { script: source, args });
  }

  // Awaits the page's promise returned by `expression` and gives {ok, value}.
  async evaluate(expression) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => ${expression}).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, value: error instanceof Error ? String(error) : error }));`,
    );
  }

  windowRect() {
    return this.command("GET", "/window/rect");
  }

  windowHandles() {
    return this.command("GET", "/window/handles");
  }

  switchTo(handle) {
    return this.command("POST", "/window", { handle });
  }

  url() {
    return this.command("GET", "/url");
  }

  screenshot() {
    return this.command("GET", "/screenshot");
  }

  // Writes the picture to `path` once the page has painted its latest state.
  async savePicture(path) {
    await this.executeAsync(
      `const done = arguments[arguments.length - 1];
       requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 250)));`,
    );
    writeFileSync(path, Buffer.from(await this.screenshot(), "base64"));
  }

  // The id of the first element matching the CSS selector.
  async element(selector) {
    const found = await this.command("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }

  async click(selector) {
    await this.command("POST", `/element/${await this.element(selector)}/click`, {});
  }

  // Types `value` into the element, as keys.
  async type(selector, value) {
    await this.command("POST", `/element/${await this.element(selector)}/value`, { text: value });
  }

  // Clicks the button of `within` whose trimmed text is `text`.
  async clickButton(text, within = "body") {
    const found = await this.execute(
      `const button = [...document.querySelectorAll(arguments[0] + " button")]
         .find((b) => b.textContent.trim() === arguments[1]);
       if (!button) return false;
       // As a user would, bring it to the middle of its scroller, clear of sticky bars.
       button.scrollIntoView({ block: "center" });
       button.setAttribute("data-e2e-target", "");
       return true;`,
      [within, text],
    );
    assert.ok(found, `a button "${text}" in ${within}`);
    await this.click("[data-e2e-target]");
    await this.execute("document.querySelector('[data-e2e-target]')?.removeAttribute('data-e2e-target')");
  }

  // Waits for the page's own question or message, answers it with the button named `button`
  // and returns its text.
  async answerPageDialog(button, timeout = 10000) {
    await this.waitFor("return !!document.querySelector('.page-dialog')", timeout);
    const message = await this.text(".page-dialog .page-dialog-message");
    await this.clickButton(button, ".page-dialog");
    await this.waitFor("return !document.querySelector('.page-dialog')");
    return message;
  }

  text(selector) {
    return this.execute("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
  }

  texts(selector) {
    return this.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", [
      selector,
    ]);
  }

  waitText(selector, expected, timeout = 10000) {
    return this.waitFor(
      `return document.querySelector(${JSON.stringify(selector)})?.textContent === ${JSON.stringify(expected)}`,
      timeout,
    );
  }

  timeouts(value) {
    return this.command("POST", "/timeouts", value);
  }

  async waitFor(predicateSource, timeout = 10000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await this.execute(predicateSource);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${predicateSource}`);
      await delay(50);
    }
  }

  async close() {
    try {
      await this.command("DELETE", "");
    } catch {
      // the browser may be gone already
    }
  }
}
