// A small W3C WebDriver client for WebKitWebDriver driving the real workbench binary.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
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

// True once the workbench's shell is in the page.
export const pageReady =
  "return document.readyState === 'complete' && !!window.__halbor && " +
  "!!document.querySelector('.studio-shell')";

// A driver and one window of `binary` whose page is up. `env` is the driver's and so the
// window's environment, `cwd` their working folder; `script` is how long a page script may
// run, in milliseconds.
export async function launch(binary, { env = process.env, script = 20000, cwd = undefined } = {}) {
  const driver = await Driver.start(env, cwd);
  try {
    const session = await driver.session(binary);
    await session.timeouts({ script });
    await session.waitFor(pageReady);
    return { driver, session };
  } catch (error) {
    await driver.stop();
    throw error;
  }
}

// The issue titles of a doctor's report in the order the run-failure panel lists them:
// errors, then warnings, then the rest, each kind in the doctor's order.
export function panelOrder(issues) {
  const gravity = (issue) => ({ error: 0, warning: 1 })[issue.severity] ?? 2;
  return [...issues].sort((first, second) => gravity(first) - gravity(second)).map((issue) => issue.title);
}

// WebDriver's codes of the keys a test presses besides characters.
export const keys = { enter: "\uE007", control: "\uE009", shift: "\uE008", tab: "\uE004", escape: "\uE00C" };

// Answers the native dialog titled `title`, a GTK window of its own (a file chooser, or the
// studio's message), and waits until it has closed. With `text` (a whole path, or a name for
// the folder a chooser opened in) it types that over what `select` selects: "ctrl+a" the name
// a Save chooser suggests, "ctrl+l" an Open chooser's location entry. Without, it takes the
// dialog as it stands, as Return does.
export async function answerNativeDialog(title, text = null, { select = "ctrl+a" } = {}) {
  const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();
  const visible = () => {
    try {
      return xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n")[0];
    } catch {
      return null;
    }
  };
  let window = null;
  for (let attempt = 0; attempt < 200 && !window; attempt += 1) {
    window = visible();
    if (!window) await delay(100);
  }
  assert.ok(window, `the "${title}" dialog opened`);
  xdotool("windowfocus", "--sync", window);
  await delay(300);
  if (text !== null) {
    xdotool("key", "--window", window, select);
    xdotool("type", "--window", window, "--delay", "5", text);
  }
  // The first Return may only take the entry's completion; one more after the dialog has
  // gone would land in the studio's window.
  for (let attempt = 0; attempt < 5 && visible(); attempt += 1) {
    await delay(300);
    xdotool("key", "Return");
    for (let wait = 0; wait < 10 && visible(); wait += 1) await delay(100);
  }
  assert.equal(visible(), null, `the "${title}" dialog closed`);
}

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ""}`);
    this.error = value?.error;
  }
}

// One WebKitWebDriver process; stop() ends it and with it the browser it started.
export class Driver {
  // `env` is the environment of the driver and so of the browser it starts; `cwd` their
  // working folder.
  static async start(env = process.env, cwd = undefined) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], {
      stdio: ["ignore", "ignore", "pipe"],
      env,
      cwd,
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

  // Presses keys the way a person does: each character down and up, with the modifiers held.
  async press(text, modifiers = []) {
    const actions = [];
    for (const modifier of modifiers) actions.push({ type: "keyDown", value: modifier });
    for (const character of text) {
      actions.push({ type: "keyDown", value: character }, { type: "keyUp", value: character });
    }
    for (const modifier of [...modifiers].reverse()) actions.push({ type: "keyUp", value: modifier });
    await this.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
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

  // Sizes the window and waits until the page has taken the new width.
  async resize(width, height) {
    await this.command("POST", "/window/rect", { width, height });
    await this.waitFor(`return window.innerWidth <= ${width} && window.innerWidth > ${width} - 40`);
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

  // Calls a command of the back end through the page's bridge; gives {ok, value}.
  invoke(command, args) {
    return this.evaluate(`window.__halbor.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`);
  }

  // Opens `folder` as the window's project and waits until the project is `until`:
  // "workspace" (its background work done) or "runnable" (the status bar's Run enabled).
  async openProject(folder, { until = "workspace", timeout = 20000 } = {}) {
    await this.command("POST", "/url", {
      url: `halbor://localhost/?projectPath=${encodeURIComponent(folder)}`,
    });
    await this.waitFor(pageReady);
    if (until === "workspace") {
      await this.waitText(".workspace-background-status", "Workspace ready", timeout);
    } else {
      await this.waitFor(
        "return !!document.querySelector('[title=\"Run Flutter project\"]:not([disabled])')",
        timeout,
      );
    }
  }

  // Clicks the element matching `selector` whose text, its runs of blanks made one, is `wanted`.
  async clickWhere(selector, wanted) {
    const marked = await this.execute(
      `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.replace(/\\s+/g, " ").trim() === arguments[1]);
       found?.setAttribute("data-e2e-target", "");
       found?.scrollIntoView({ block: "center" });
       return !!found;`,
      [selector, wanted],
    );
    assert.ok(marked, `a ${selector} reads ${wanted}: ${JSON.stringify(await this.texts(selector))}`);
    await this.click("[data-e2e-target]");
    await this.execute(`document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target")`);
  }

  // Shows the side panel of the activity bar's item `name`, leaving it shown if it is.
  async showPanel(name) {
    const selector = JSON.stringify(`.nav-item[aria-label='${name}']`);
    const active = `return document.querySelector(${selector}).classList.contains("active")`;
    if (!(await this.execute(active))) await this.click(`.nav-item[aria-label='${name}']`);
    await this.waitFor(active);
  }

  // The names the file tree shows at `level` (1 is the project's top).
  treeRows(level) {
    return this.texts(`.file-item[aria-level='${level}']`);
  }

  // Waits until the file tree shows `name` at `level`.
  waitForTreeRow(name, level, timeout = 10000) {
    return this.waitFor(
      `return [...document.querySelectorAll(".file-item[aria-level='${level}']")].some((e) => e.textContent.trim() === ${JSON.stringify(name)})`,
      timeout,
    );
  }

  // Waits until the active tab is the file `name`, its code editor loaded.
  waitForEditor(name, timeout = 20000) {
    return this.waitFor(
      `return document.querySelector('.editor-tab.active')?.textContent.includes(${JSON.stringify(name)}) && !!document.querySelector('.monaco-editor textarea')`,
      timeout,
    );
  }

  // Searches the project from the search panel for `query` (typed over what the field holds)
  // and waits for the summary to read `summary`.
  async search(query, summary, timeout = 10000) {
    await this.showPanel("Search");
    await this.retype("input[aria-label='Search project']", query);
    await this.waitText(".search-summary", summary, timeout);
  }

  // Replaces the search's matches with `replacement` after the confirmation, whose message it
  // gives back once the replacement is written.
  async replaceAll(replacement) {
    if (await this.execute("return !!document.querySelector(\"button[aria-label='Show Replace']\")")) {
      await this.click("button[aria-label='Show Replace']");
    }
    await this.retype("input[aria-label='Replace with']", replacement);
    await this.click("button[title='Replace All']");
    const message = await this.answerPageDialog("Replace All");
    await this.waitFor(
      "return document.querySelector('button[title=\"Replace All\"]').textContent === 'Replace All'",
    );
    return message;
  }

  // Types `value` into the field in place of what it holds, as a user would: all of it selected
  // and typed over. (A WebDriver clear is no edit to the page, which may put the old text back.)
  retype(selector, value) {
    return this.type(selector, `\uE009a\uE009${value}`);
  }

  // Waits until the Output panel shows `text`.
  waitForOutput(text, timeout = 20000) {
    return this.waitFor(
      `return document.querySelector('.terminal-output')?.textContent.includes(${JSON.stringify(text)})`,
      timeout,
    );
  }

  // The text the shown terminal's screen holds, row by row.
  terminalScreen() {
    return this.execute(
      `const body = [...document.querySelectorAll('.terminal-body')]
         .find((element) => element.getAttribute('aria-hidden') === 'false');
       return body ? body.querySelector('.xterm-rows').innerText : '';`,
    );
  }

  // Waits until the shown terminal's screen matches `pattern`; gives the match.
  async waitForScreen(pattern, timeout = 10000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const text = await this.terminalScreen();
      const match = text.match(pattern);
      if (match) return match;
      if (Date.now() > deadline) assert.fail(`the terminal never showed ${pattern}:\n${text}`);
      await delay(50);
    }
  }

  // Waits for the run-failure panel and its diagnosis.
  async waitForDiagnosis() {
    await this.waitFor("return !!document.querySelector('.run-error-panel')", 20000);
    await this.waitFor("return !!document.querySelector('.run-diagnosis, .run-diagnosis-empty')", 60000);
  }

  // Opens More ▸ Project Doctor from the status bar and waits for its diagnosis.
  async openProjectDoctor() {
    await this.click('[title="More actions"]');
    await this.waitFor("return !!document.querySelector('.statusbar-more-menu')");
    await this.clickButton("Project Doctor", ".statusbar-more-menu");
    await this.waitForDiagnosis();
  }

  // The titles of the issues the run-failure panel shows, in its order.
  shownIssueTitles() {
    return this.texts(".run-diagnosis-issue .run-diagnosis-title");
  }

  // The doctor's report of `folder` for the output the run-failure panel diagnosed: the output,
  // the report, and its titles in the panel's order.
  async diagnosedReport(folder) {
    const output = await this.text(".run-error-raw pre");
    const answer = await this.invoke("analyze_project_doctor", { projectPath: folder, output });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    return { output, report: answer.value, titles: panelOrder(answer.value.issues) };
  }

  async closeRunFailure() {
    await this.click(".run-error-close");
    await this.waitFor("return !document.querySelector('.run-error-panel')");
  }

  async close() {
    try {
      await this.command("DELETE", "");
    } catch {
      // the browser may be gone already
    }
  }
}
