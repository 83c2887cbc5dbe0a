// Editor tabs and the terminal panel in the real window: open a file through the native
// dialog, edit, save and close it; run commands in real shells, resize the panel, close it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { Driver } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";

let driver;
let session;
let project;

const keys = { enter: "\uE007", control: "\uE009", shift: "\uE008" };

async function find(selector) {
  const found = await session.command("POST", "/element", { using: "css selector", value: selector });
  // A W3C element reference is an object with one member, its id, under a fixed key.
  return found;
}

async function click(selector) {
  const [id] = Object.values(await find(selector));
  await session.command("POST", `/element/${id}/click`, {});
}

// Presses keys the way a person does: each character down and up, with the modifiers held.
async function press(text, modifiers = []) {
  const actions = [];
  for (const modifier of modifiers) actions.push({ type: "keyDown", value: modifier });
  for (const character of text) {
    actions.push({ type: "keyDown", value: character }, { type: "keyUp", value: character });
  }
  for (const modifier of [...modifiers].reverse()) actions.push({ type: "keyUp", value: modifier });
  await session.command("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions }],
  });
}

async function drag(selector, dx, dy) {
  const origin = await find(selector);
  await session.command("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin, x: 0, y: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", origin: "pointer", x: dx, y: dy, duration: 200 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
  await session.command("DELETE", "/actions");
}

async function screenshot(name) {
  writeFileSync(join(output, `${name}.png`), Buffer.from(await session.screenshot(), "base64"));
}

// The native file chooser is a GTK window of its own: type the path into its location entry.
async function answerFileChooser(title, path) {
  const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();
  const visible = () => {
    try {
      return xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n")[0];
    } catch {
      return null;
    }
  };
  let window = null;
  for (let attempt = 0; attempt < 100 && !window; attempt += 1) {
    window = visible();
    if (!window) await delay(100);
  }
  assert.ok(window, `the "${title}" dialog opened`);
  xdotool("windowfocus", "--sync", window);
  xdotool("key", "--window", window, "ctrl+l");
  xdotool("type", "--window", window, "--delay", "5", path);
  // The first Return may only take the location entry's completion.
  for (let attempt = 0; attempt < 5 && visible(); attempt += 1) {
    await delay(300);
    xdotool("key", "Return");
  }
  assert.equal(visible(), null, `the "${title}" dialog closed`);
}

// The text the active terminal shows, row by row.
const terminalScreen = () =>
  session.execute(
    `const body = [...document.querySelectorAll('.terminal-body')]
       .find((element) => element.getAttribute('aria-hidden') === 'false');
     return body ? body.querySelector('.xterm-rows').innerText : '';`,
  );

async function waitForScreen(pattern, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const text = await terminalScreen();
    const match = text.match(pattern);
    if (match) return match;
    if (Date.now() > deadline) assert.fail(`the terminal never showed ${pattern}:\n${text}`);
    await delay(50);
  }
}

describe("editor tabs and terminals", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    project = mkdtempSync(join(tmpdir(), "halbor-e2e-editor-"));
    mkdirSync(join(project, "lib"));
    writeFileSync(join(project, "lib", "main.dart"), "void main() {\n  runApp(const App());\n}\n");
    writeFileSync(join(project, "pubspec.yaml"), "name: editor_fixture\n");

    driver = await Driver.start();
    session = await driver.session(binary);
    await session.timeouts({ script: 20000 });
    await session.command("POST", "/window/rect", { width: 1200, height: 800 });
    await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
    await session.execute(
      `location.href = location.origin + '/?projectPath=' + encodeURIComponent(arguments[0]);`,
      [project],
    );
    await delay(300);
    await session.waitFor(
      "return location.search.includes('projectPath') && !!document.querySelector('.xterm-rows')",
      20000,
    );
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  it("opens a file, marks an edit dirty, saves its bytes and asks before closing a dirty tab", async () => {
    const file = join(project, "lib", "main.dart");
    // The terminal has the keyboard since the page opened, and Ctrl+O is its shell's: the
    // user clicks into the editor area first.
    await click(".editor-empty");
    await press("o", [keys.control]);
    await answerFileChooser("Open File", file);
    await session.waitFor(
      "return document.querySelector('.view-lines')?.textContent.includes('runApp')",
      20000,
    );
    assert.deepEqual(
      await session.execute(
        "return [...document.querySelectorAll('.editor-tab')].map((tab) => tab.textContent)",
      ),
      ["main.dart×"],
    );

    await click(".monaco-editor .view-line");
    await press("// hi ");
    await session.waitFor("return !!document.querySelector('.editor-tab.active .dirty-dot')");
    await screenshot("editor-dirty");
    await press("s", [keys.control]);
    await session.waitFor("return !document.querySelector('.editor-tab .dirty-dot')");
    const saved = readFileSync(file, "utf8");
    assert.match(saved, /\/\/ hi /);
    assert.equal(saved.replace("// hi ", ""), "void main() {\n  runApp(const App());\n}\n");

    await press("x");
    await session.waitFor("return !!document.querySelector('.editor-tab .dirty-dot')");
    await press("w", [keys.control]);
    await session.waitFor("return !!document.querySelector('.unsaved-modal')");
    const dialogText = await session.execute(
      "return document.querySelector('.unsaved-modal').innerText",
    );
    assert.deepEqual(dialogText.split("\n").filter((line) => line.trim() !== ""), [
      "Unsaved Changes",
      "You have unsaved changes in 1 file.",
      "Do you want to save this file before closing?",
      "Cancel",
      "Don't Save",
      "Save & Close",
    ]);
    await screenshot("editor-unsaved-dialog");
    await click(".unsaved-modal-button.secondary");
    await session.waitFor("return !document.querySelector('.unsaved-modal')");
    assert.equal(await session.execute("return document.querySelectorAll('.editor-tab').length"), 1);

    await press("w", [keys.control]);
    await session.waitFor("return !!document.querySelector('.unsaved-modal')");
    await click(".unsaved-modal-button.danger");
    await session.waitFor("return document.querySelectorAll('.editor-tab').length === 0");
    assert.equal(readFileSync(file, "utf8"), saved);
  });

  it("loads every page file from the program itself, none from the network", async () => {
    const foreign = await session.execute(
      `return performance.getEntriesByType('resource').map((entry) => entry.name)
         .filter((name) => !name.startsWith(location.origin));`,
    );
    assert.deepEqual(foreign, []);
  });

  it("shows what the shell writes byte for byte: UTF-8 text and output with a NUL in it", async () => {
    await click(".terminal-body[aria-hidden='false'] .xterm-container");
    // Written with octal escapes, so the bytes come from the shell, not from the keyboard.
    await press(`printf 'caf\\303\\251 \\342\\202\\254 \\360\\237\\230\\200\\n'${keys.enter}`);
    await waitForScreen(/^café € 😀\s*$/m);
    await press(`printf 'nul\\000-end\\n'${keys.enter}`);
    await waitForScreen(/^nul-end$/m);
  });

  it("runs echo in a real shell and follows the panel's size with the pty", async () => {
    await waitForScreen(/\S/);
    await click(".terminal-body[aria-hidden='false'] .xterm-container");
    await press(`echo "halbor-$((6 * 7))"${keys.enter}`);
    await waitForScreen(/^halbor-42$/m);

    const sizeNow = async () => {
      const marker = `size-${Date.now()}`;
      await press(`echo ${marker} $(stty size)${keys.enter}`);
      const [, rows, cols] = await waitForScreen(new RegExp(`^${marker} (\\d+) (\\d+)$`, "m"));
      return { rows: Number(rows), cols: Number(cols) };
    };
    const before = await sizeNow();
    await drag(".terminal-resize-handle", 0, -160);
    // The size observer fits the emulator, which sends the new size to the pty.
    await delay(400);
    const after = await sizeNow();
    const shown = await session.execute(
      `return document.querySelector(".terminal-body[aria-hidden='false'] .xterm-rows").children.length`,
    );
    assert.ok(after.rows > before.rows, `${after.rows} rows after the drag, ${before.rows} before`);
    assert.equal(after.rows, shown);
    assert.equal(after.cols, before.cols);
    await screenshot("terminal-resized");
  });

  it("opens three terminals and stops them all when the panel closes", async () => {
    await click(".terminal-header-actions [aria-label='New Terminal']");
    await click(".terminal-header-actions [aria-label='New Terminal']");
    const names = () =>
      session.execute(
        "return [...document.querySelectorAll('.terminal-session-name')].map((e) => e.textContent)",
      );
    assert.deepEqual(await names(), ["Terminal 1", "Terminal 2", "Terminal 3"]);
    // The new terminal takes the keyboard.
    await session.waitFor(
      "return !!document.activeElement?.closest(\".terminal-body[aria-hidden='false']\")",
    );
    await waitForScreen(/\S/);
    await press(`echo "third-$((1 + 2))"${keys.enter}`);
    await waitForScreen(/^third-3$/m);
    await screenshot("terminal-three-sessions");

    const running = () =>
      session.executeAsync(
        `const done = arguments[arguments.length - 1];
         const key = sessionStorage.getItem('halbor-studio.window-key');
         Promise.all([1, 2, 3].map((n) => 'terminal-' + key + '-' + n).map((terminalId) =>
           window.__halbor.invoke('write_terminal', { terminalId, data: '' })
             .then(() => 'running', (error) => String(error)))).then(done);`,
      );
    assert.deepEqual(await running(), ["running", "running", "running"]);
    await click(".terminal-header-actions [aria-label='Close Terminal']");
    await session.waitFor("return !!document.querySelector('.terminal-panel-hidden')");
    assert.deepEqual(await running(), [
      "Terminal is not running",
      "Terminal is not running",
      "Terminal is not running",
    ]);
  });

  it("gives each window shells of its own, which going home in another window leaves running", async () => {
    // Typing goes to the emulator's element, whichever window has the X keyboard. A shell
    // proves it runs, and where, by writing a file: the emulator of a window that another
    // covers may not paint.
    const typeInTerminal = async (text) => {
      const found = await find(".terminal-body[aria-hidden='false'] .xterm-helper-textarea");
      await session.command("POST", `/element/${Object.values(found)[0]}/value`, { text });
    };
    const shellWrites = async (file) => {
      for (let attempt = 0; attempt < 20 && !existsSync(file); attempt += 1) {
        await typeInTerminal(`echo "$PWD" > ${basename(file)}${keys.enter}`);
        await delay(1000);
      }
      assert.ok(existsSync(file), `a shell wrote ${file}`);
      return readFileSync(file, "utf8").trim();
    };
    const windowKey = () => session.execute("return sessionStorage.getItem('halbor-studio.window-key')");

    // The panel was closed: Terminal 1 again.
    await press("`", [keys.control, keys.shift]);
    await session.waitFor("return !!document.querySelector('.terminal-body[aria-hidden=\\'false\\'] .xterm-rows')");
    assert.equal(await shellWrites(join(project, "first-before")), realpathSync(project));

    const other = mkdtempSync(join(tmpdir(), "halbor-e2e-other-"));
    writeFileSync(join(other, "pubspec.yaml"), "name: other_fixture\n");
    const [main] = await session.windowHandles();
    // What Open Folder does with a project open here: the chosen folder in a new window.
    await session.execute(
      `window.__halbor.createWindow('studio-' + Date.now(), {
         title: 'halbor-studio', width: 1200, height: 800, decorations: false,
         url: '/?projectPath=' + encodeURIComponent(arguments[0]) })`,
      [other],
    );
    let handles = [];
    for (let attempt = 0; attempt < 100 && handles.length < 2; attempt += 1) {
      handles = await session.windowHandles();
      await delay(50);
    }
    const second = handles.find((handle) => handle !== main);
    assert.ok(second, "a second window opened");
    try {
      await session.switchTo(second);
      await session.waitFor("return !!document.querySelector('.xterm-helper-textarea')", 20000);
      // Terminal 1 of this window runs in its own project's folder: not the first's shell.
      assert.equal(await shellWrites(join(other, "second-alive")), realpathSync(other));
      const secondKey = await windowKey();
      await session.switchTo(main);
      assert.notEqual(await windowKey(), secondKey);

      // Going home unmounts the second window's terminals, which stops their shells only.
      await session.switchTo(second);
      await session.execute("document.querySelector('.app-titlebar-logo').click()");
      await session.waitFor("return !!document.querySelector('.home-page')");
      await session.switchTo(main);
      assert.equal(await shellWrites(join(project, "first-after")), realpathSync(project));
    } finally {
      await session.switchTo(second).catch(() => {});
      await session.execute("window.__halbor.window.close()").catch(() => {});
      await session.switchTo(main);
      rmSync(other, { recursive: true, force: true });
    }
  });

  it("keeps the active editor tab and terminal session in view at 800x600", async () => {
    const clickText = async (className, text) => {
      const found = await session.command("POST", "/element", {
        using: "xpath",
        value: `//*[contains(concat(' ', @class, ' '), ' ${className} ') and starts-with(normalize-space(), '${text}')]`,
      });
      await session.command("POST", `/element/${Object.values(found)[0]}/click`, {});
    };
    await session.command("POST", "/window/rect", { width: 800, height: 600 });
    await session.waitFor("return window.innerWidth <= 800 && window.innerHeight <= 600");
    for (let n = 0; n < 12; n += 1) {
      await clickText("app-menu-item", "File");
      await clickText("app-dropdown-item", "New File");
    }
    await click(".terminal-header-actions [aria-label='New Terminal']");
    await click(".terminal-header-actions [aria-label='New Terminal']");
    await session.waitFor("return document.querySelectorAll('.terminal-session-tab').length === 3");
    await delay(500);
    // Each box lies wholly inside its strip, and the strip inside the window.
    const inView = (item, strip) =>
      session.execute(
        `const box = document.querySelector(arguments[0]).getBoundingClientRect();
         const area = document.querySelector(arguments[1]).getBoundingClientRect();
         const inside = (inner, outer) => inner.left >= outer.left - 1 && inner.right <= outer.right + 1
           && inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1;
         const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
         return inside(box, area) && inside(area, screen);`,
        [item, strip],
      );
    assert.equal(await session.execute("return document.querySelector('.editor-tab.active').textContent"), "Untitled-12×");
    assert.ok(await inView(".editor-tab.active", ".editor-tabs"), "the active editor tab shows whole");
    assert.ok(await inView(".terminal-session-tab.active", ".terminal-session-tabs"), "the active session shows whole");
    assert.ok(await inView(".terminal-session-tab.active .terminal-session-kill", ".terminal-session-tabs"), "its kill button shows whole");
    for (const control of ["[aria-label='New Terminal']", "[aria-label='Close Terminal']", "[title='Clear Terminal']"]) {
      assert.ok(await inView(`.terminal-header-actions ${control}`, ".terminal-panel"), `${control} shows whole`);
    }
    await screenshot("small-window-editor-tabs");
    await screenshot("small-window-terminal-sessions");
    await session.command("POST", "/window/rect", { width: 1200, height: 800 });
  });
});
