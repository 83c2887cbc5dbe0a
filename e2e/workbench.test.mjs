// The real workbench under Xvfb, driven through WebKitWebDriver.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Driver } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";

let driver;
let session;
let mainHandle;

// Runs an expression of the page that gives a promise; resolves with {ok, value}.
const page = (expression) => session.evaluate(expression);

async function openWindow(label) {
  const created = await page(`new Promise((resolve) => window.__halbor.createWindow(
      ${JSON.stringify(label)}, { width: 640, height: 480 },
      { onCreated: () => resolve("created"), onFailed: (error) => resolve("failed: " + error) },
    ).catch((error) => resolve("refused: " + error)))`);
  assert.deepEqual(created, { ok: true, value: "created" });
  const before = new Set([mainHandle]);
  for (let attempt = 0; attempt < 100; attempt += 1) {
    for (const handle of await session.windowHandles()) {
      if (before.has(handle)) continue;
      await session.switchTo(handle);
      await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
      const { value: title } = await page("window.__halbor.window.title().catch(() => null)");
      // A window without the permission set cannot read its title; the new one is the
      // only window without a tracked handle but main, so it is this one.
      if (title !== undefined) return handle;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`window ${label} did not appear`);
}

describe("the workbench window", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    driver = await Driver.start();
    session = await driver.session(binary);
    await session.timeouts({ script: 20000 });
    [mainHandle] = await session.windowHandles();
    await session.waitFor(
      "return document.readyState === 'complete' && !!window.__halbor && " +
        "document.getElementById('root').childElementCount > 0",
    );
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
  });

  it("opens the main window at 800 by 600 without decorations, titled halbor-studio", async () => {
    const rect = await session.windowRect();
    assert.equal(rect.width, 800);
    assert.equal(rect.height, 600);
    assert.deepEqual(await page("window.__halbor.window.isDecorated()"), {
      ok: true,
      value: false,
    });
    assert.deepEqual(await page("window.__halbor.window.title()"), {
      ok: true,
      value: "halbor-studio",
    });
    assert.equal(await session.url(), "halbor://localhost/index.html");
  });

  it("shows the page: the product mark and the three window buttons", async () => {
    const labels = await session.execute(
      "return [...document.querySelectorAll('.app-window-controls button')].map((b) => b.getAttribute('aria-label'))",
    );
    assert.deepEqual(labels, ["Minimize", "Maximize", "Close"]);
    assert.equal(
      await session.execute(
        "return document.querySelector('.app-titlebar-logo').getAttribute('aria-label')",
      ),
      "Halbor Studio",
    );
    const png = Buffer.from(await session.screenshot(), "base64");
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    writeFileSync(join(output, "main-window.png"), png);
  });

  it("answers page calls through the command dispatch", async () => {
    assert.deepEqual(await page("window.__halbor.invoke('greet', { name: 'Ada' })"), {
      ok: true,
      value: "Hello, Ada! Welcome to Halbor Studio.",
    });
    assert.deepEqual(await page("window.__halbor.invoke('nope', {})"), {
      ok: false,
      value: "Command nope not found",
    });
  });

  it("answers argument errors with the dispatch's exact texts, from the loop and from tasks", async () => {
    assert.deepEqual(await page("window.__halbor.invoke('stop_terminal', {})"), {
      ok: false,
      value:
        "invalid args `terminalId` for command `stop_terminal`: command stop_terminal missing required key terminalId",
    });
    assert.deepEqual(
      await page(
        "window.__halbor.invoke('resize_terminal', { terminalId: 't', rows: 65536, cols: 80 })",
      ),
      {
        ok: false,
        value:
          "invalid args `rows` for command `resize_terminal`: invalid value: integer `65536`, expected u16",
      },
    );
    assert.deepEqual(await page("window.__halbor.invoke('detect_project', {})"), {
      ok: false,
      value:
        "invalid args `path` for command `detect_project`: command detect_project missing required key path",
    });
  });

  it("keeps calls in order and answers each once when many are in flight", async () => {
    const { ok, value } = await page(
      "Promise.all(Array.from({ length: 50 }, (_, i) => window.__halbor.invoke('greet', { name: String(i) })))",
    );
    assert.ok(ok);
    assert.deepEqual(
      value,
      Array.from({ length: 50 }, (_, i) => `Hello, ${i}! Welcome to Halbor Studio.`),
    );
  });

  it("drops a call without this run's key: nothing runs and no answer comes", async () => {
    const result = await page(
      "fetch('/__ipc/greet', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{\"name\":\"x\"}' }).then(async (r) => 'answered: ' + (await r.text()))",
    );
    assert.equal(result.ok, false);
    assert.match(result.value, /TypeError/);
  });

  it("refuses a call over the message channel without this run's key", async () => {
    const result = await page(
      'window.webkit.messageHandlers.halborIpc.postMessage(\'not-the-key\\ngreet\\n{"name":"x"}\')',
    );
    assert.equal(result.ok, false);
    assert.match(result.value, /refused/);
  });

  it("serves the page for a page file that does not exist", async () => {
    assert.deepEqual(
      await page(
        "fetch('/assets/missing.js').then(async (r) => [r.headers.get('content-type'), (await r.text()).includes('<div id=\"root\"></div>')])",
      ),
      { ok: true, value: ["text/html", true] },
    );
  });

  it("refuses navigation away from the page scheme", async () => {
    await session.execute("location.href = 'https://example.invalid/'");
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await session.url(), "halbor://localhost/index.html");
  });

  it("refuses URLs outside the opener's schemes", async () => {
    assert.deepEqual(await page("window.__halbor.opener.openUrl('file:///etc/passwd')"), {
      ok: false,
      value: "Not allowed to open url file:///etc/passwd",
    });
  });

  it("reads framework operations' arguments strictly and names an unknown operation", async () => {
    const cases = [
      {
        call: "invoke('plugin:window|unmaximize')",
        value: "Command plugin:window|unmaximize not found",
      },
      { call: "invoke('plugin:tray|new')", value: "Command plugin:tray|new not found" },
      {
        call: "invoke('plugin:event|listen', {})",
        value: "invalid args `event` for command `listen`: an event name is required",
      },
      {
        call: "invoke('plugin:event|unlisten', { event: 7 })",
        value:
          "invalid args `event` for command `listen`: invalid type: integer `7`, expected a string",
      },
      {
        call: "createWindow('studio-bad', { width: 'wide' })",
        value:
          'invalid args `width` for command `create_webview_window`: invalid type: string "wide", expected u16',
      },
      {
        call: "createWindow('no spaces', {})",
        value: "invalid window label `no spaces`: use letters, digits and the characters -/:_",
      },
      {
        call: "invoke('plugin:dialog|message', { message: 'hi', kind: false })",
        value:
          "invalid args `kind` for command `message`: invalid type: boolean `false`, expected a string",
      },
      {
        call: "opener.openUrl(5)",
        value:
          "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string",
      },
    ];
    for (const { call, value } of cases) {
      assert.deepEqual(await page(`window.__halbor.${call}`), { ok: false, value }, call);
    }
  });

  it("lets a studio- window use the window operations and refuses them to a tools window", async () => {
    const studio = await openWindow(`studio-${Date.now()}`);
    assert.deepEqual(await page("window.__halbor.window.minimize()"), { ok: true, value: null });
    assert.deepEqual(await page("window.__halbor.invoke('greet', { name: 'studio' })"), {
      ok: true,
      value: "Hello, studio! Welcome to Halbor Studio.",
    });

    await session.switchTo(mainHandle);
    const tools = await openWindow("tools");
    assert.notEqual(tools, studio);
    assert.deepEqual(await page("window.__halbor.window.minimize()"), {
      ok: false,
      value: 'window.minimize not allowed on window "tools"',
    });
    assert.deepEqual(await page("window.__halbor.invoke('greet', { name: 'tools' })"), {
      ok: true,
      value: "Hello, tools! Welcome to Halbor Studio.",
    });
    await session.switchTo(mainHandle);
  });

  it("delivers events to every window that listens", async () => {
    const listen = `(window.__seen = [],
       window.__halbor.listen('flutter-output', ({ payload }) => window.__seen.push(payload)))`;
    const handles = await session.windowHandles();
    const listening = [];
    for (const handle of handles) {
      await session.switchTo(handle);
      if ((await page(listen)).ok) listening.push(handle);
    }
    await session.switchTo(mainHandle);
    assert.ok(listening.length >= 2, "main and the studio- window listen");
    await page(
      "window.__halbor.invoke('plugin:event|emit', { event: 'flutter-output', payload: 'line \\u2028 one' })",
    );
    for (const handle of listening) {
      await session.switchTo(handle);
      await session.waitFor("return window.__seen.length === 1");
      assert.deepEqual(await session.execute("return window.__seen"), ["line \u2028 one"]);
    }
    await session.switchTo(mainHandle);
  });

  it("carries a terminal's output events from the back end to the page", async () => {
    const result = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const halbor = window.__halbor;
      let text = "";
      (async () => {
        const stop = await halbor.listen("terminal-output", ({ payload }) => {
          if (payload.terminal_id === "e2e-1") text += String.fromCharCode(...payload.data);
        });
        await halbor.invoke("start_terminal", { terminalId: "e2e-1", cwd: null, rows: 24, cols: 80 });
        await halbor.invoke("write_terminal", { terminalId: "e2e-1", data: "echo halbor-$((6*7))\\n" });
        const deadline = Date.now() + 10000;
        while (!text.includes("halbor-42") && Date.now() < deadline) {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        await halbor.invoke("stop_terminal", { terminalId: "e2e-1" });
        stop();
        done({ seen: text.includes("halbor-42") });
      })().catch((error) => done({ error: String(error) }));
    `);
    assert.deepEqual(result, { seen: true });
  });

  it("closes a window from its page and keeps the others", async () => {
    const before = await session.windowHandles();
    const closing = await openWindow(`studio-close-${Date.now()}`);
    // The page goes with its window, so nothing waits in it for the answer, and the close
    // comes after this script's own result has left, which a closing page may cut off.
    await session.execute("setTimeout(() => window.__halbor.window.close(), 50); return true");
    for (let attempt = 0; attempt < 100; attempt += 1) {
      const handles = await session.windowHandles();
      if (!handles.includes(closing)) break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.deepEqual((await session.windowHandles()).sort(), [...before].sort());
    await session.switchTo(mainHandle);
    assert.deepEqual(await page("window.__halbor.invoke('greet', { name: 'still here' })"), {
      ok: true,
      value: "Hello, still here! Welcome to Halbor Studio.",
    });
  });
});
