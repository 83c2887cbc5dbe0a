// The page's content security policy in the real window: the page, the code editor with its
// workers and the terminal work under it and break none of its rules, while inline script,
// evaluated code and frames are refused, so nothing but the page's own files can call the
// back end.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { Driver } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;

let driver;
let session;
let project;

async function clickWhere(selector, wanted) {
  const marked = await session.execute(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
     found?.setAttribute("data-e2e-target", "");
     return !!found;`,
    [selector, wanted],
  );
  assert.ok(marked, `a ${selector} reads ${wanted}`);
  const element = await session.command("POST", "/element", {
    using: "css selector",
    value: "[data-e2e-target]",
  });
  await session.command("POST", `/element/${Object.values(element)[0]}/click`, {});
  await session.execute("document.querySelector('[data-e2e-target]')?.removeAttribute('data-e2e-target')");
}

const violations = () => session.execute("return window.__violations");

describe("the page's content security policy", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    project = mkdtempSync(join(tmpdir(), "halbor-e2e-policy-"));
    mkdirSync(join(project, "lib"));
    writeFileSync(join(project, "lib", "main.dart"), "void main() {}\n");
    writeFileSync(join(project, "pubspec.yaml"), "name: policy_fixture\n");
    // A JSON file with a fault: only the editor's JSON worker marks it.
    writeFileSync(join(project, "settings.json"), '{\n  "name": "policy",\n  "size": ,\n}\n');

    // A shell that reads no start-up files of the user's.
    driver = await Driver.start({ ...process.env, SHELL: "/bin/sh" });
    session = await driver.session(binary);
    await session.timeouts({ script: 20000 });
    await session.command("POST", "/window/rect", { width: 1200, height: 800 });
    await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
    await session.command("POST", "/url", {
      url: `halbor://localhost/?projectPath=${encodeURIComponent(project)}`,
    });
    await session.waitFor(
      "return document.readyState === 'complete' && !!document.querySelector('.file-item')",
      20000,
    );
    await session.execute(`window.__violations = [];
      document.addEventListener("securitypolicyviolation", (event) =>
        window.__violations.push(event.effectiveDirective + " " + event.blockedURI));`);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(project, { recursive: true, force: true });
  });

  it("is sent with the page", async () => {
    const policy = await session.evaluate(
      "fetch('/index.html').then((r) => r.headers.get('content-security-policy'))",
    );
    assert.ok(policy.ok);
    for (const rule of ["script-src 'self'", "frame-src 'none'", "object-src 'none'"]) {
      assert.ok(policy.value.includes(rule), `${rule} in ${policy.value}`);
    }
  });

  it("lets the editor with its workers and the terminal work, breaking none of its rules", async () => {
    await clickWhere(".file-item", "settings.json");
    // The JSON worker's diagnostics reach the editor as a marked error.
    await session.waitFor(
      "return !!document.querySelector('.monaco-editor .squiggly-error')",
      20000,
    );
    await session.waitFor("return !!document.querySelector('.xterm-rows')", 20000);
    const echoed = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const halbor = window.__halbor;
      let text = "";
      (async () => {
        const stop = await halbor.listen("terminal-output", ({ payload }) => {
          if (payload.terminal_id === "policy") text += String.fromCharCode(...payload.data);
        });
        await halbor.invoke("start_terminal", { terminalId: "policy", cwd: null, rows: 24, cols: 80 });
        await halbor.invoke("write_terminal", { terminalId: "policy", data: "echo policy-$((6*7))\\n" });
        const deadline = Date.now() + 10000;
        while (!text.includes("policy-42") && Date.now() < deadline) {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        await halbor.invoke("stop_terminal", { terminalId: "policy" });
        stop();
        done(text.includes("policy-42"));
      })().catch((error) => done(String(error)));`);
    assert.equal(echoed, true);
    // Every style sheet of the page, the editor's and the terminal's among them, was taken.
    assert.equal(
      await session.execute("return [...document.querySelectorAll('style')].filter((s) => !s.sheet).length"),
      0,
    );
    assert.deepEqual(await violations(), []);
  });

  it("refuses inline script and evaluated code", async () => {
    const result = await session.execute(`
      const script = document.createElement("script");
      script.textContent = "window.__inline = true";
      document.head.append(script);
      let evaluated;
      try { evaluated = eval("1 + 1"); } catch (error) { evaluated = error.name; }
      return { inline: window.__inline ?? false, evaluated };`);
    assert.deepEqual(result, { inline: false, evaluated: "EvalError" });
    await session.waitFor("return window.__violations.length >= 2");
    assert.ok((await violations()).every((entry) => entry.startsWith("script-src")));
  });

  it("loads no frame, so a same-origin frame cannot call the back end", async () => {
    await session.execute("window.__violations = []");
    await session.execute(`
      const frame = document.createElement("iframe");
      frame.srcdoc = "<script>parent.__halbor.invoke('greet', { name: 'frame' }).then((v) => { parent.__frameAnswer = v; })<" + "/script>";
      document.body.append(frame);
      const other = document.createElement("iframe");
      other.src = "/index.html";
      document.body.append(other);`);
    await delay(1000);
    assert.equal(await session.execute("return window.__frameAnswer ?? null"), null);
    assert.ok(
      (await violations()).some((entry) => entry.startsWith("frame-src")),
      JSON.stringify(await violations()),
    );
    assert.equal(
      await session.execute(
        "return [...document.querySelectorAll('iframe')].every((f) => !f.contentWindow?.__halbor)",
      ),
      true,
    );
  });
});
