// Editor tabs and the terminal panel in the real window: open a file through the native
// dialog, edit, save and close it; run commands in real shells, resize the panel, close it.
import assert from "node:assert/strict";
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

import { answerNativeDialog, keys, launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";

let driver;
let session;
let project;

async function drag(selector, dx, dy) {
  const origin = await session.command("POST", "/element", { using: "css selector", value: selector });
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

describe("editor tabs and terminals", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    project = mkdtempSync(join(tmpdir(), "halbor-e2e-editor-"));
    mkdirSync(join(project, "lib"));
    writeFileSync(join(project, "lib", "main.dart"), "void main() {\n  runApp(const App());\n}\n");
    writeFileSync(join(project, "pubspec.yaml"), "name: editor_fixture\n");

    ({ driver, session } = await launch(binary));
    await session.resize(1200, 800);
    await session.openProject(project);
    await session.waitFor("return !!document.querySelector('.xterm-rows')", 20000);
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
    await session.click(".editor-empty");
    await session.press("o", [keys.control]);
    await answerNativeDialog("Open File", file, { select: "ctrl+l" });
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

    await session.click(".monaco-editor .view-line");
    await session.press("// hi ");
    await session.waitFor("return !!document.querySelector('.editor-tab.active .dirty-dot')");
    await session.savePicture(join(output, "editor-dirty.png"));
    await session.press("s", [keys.control]);
    await session.waitFor("return !document.querySelector('.editor-tab .dirty-dot')");
    const saved = readFileSync(file, "utf8");
    assert.match(saved, /\/\/ hi /);
    assert.equal(saved.replace("// hi ", ""), "void main() {\n  runApp(const App());\n}\n");

    await session.press("x");
    await session.waitFor("return !!document.querySelector('.editor-tab .dirty-dot')");
    await session.press("w", [keys.control]);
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
    await session.savePicture(join(output, "editor-unsaved-dialog.png"));
    await session.click(".unsaved-modal-button.secondary");
    await session.waitFor("return !document.querySelector('.unsaved-modal')");
    assert.equal(await session.execute("return document.querySelectorAll('.editor-tab').length"), 1);

    await session.press("w", [keys.control]);
    await session.waitFor("return !!document.querySelector('.unsaved-modal')");
    await session.click(".unsaved-modal-button.danger");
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
    await session.click(".terminal-body[aria-hidden='false'] .xterm-container");
    // Written with octal escapes, so the bytes come from the shell, not from the keyboard.
    await session.press(`printf 'caf\\303\\251 \\342\\202\\254 \\360\\237\\230\\200\\n'${keys.enter}`);
    await session.waitForScreen(/^café € 😀\s*$/m);
    await session.press(`printf 'nul\\000-end\\n'${keys.enter}`);
    await session.waitForScreen(/^nul-end$/m);
  });

  it("runs echo in a real shell and follows the panel's size with the pty", async () => {
    await session.waitForScreen(/\S/);
    await session.click(".terminal-body[aria-hidden='false'] .xterm-container");
    await session.press(`echo "halbor-$((6 * 7))"${keys.enter}`);
    await session.waitForScreen(/^halbor-42$/m);

    const sizeNow = async () => {
      const marker = `size-${Date.now()}`;
      await session.press(`echo ${marker} $(stty size)${keys.enter}`);
      const [, rows, cols] = await session.waitForScreen(new RegExp(`^${marker} (\\d+) (\\d+)$`, "m"));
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
    await session.savePicture(join(output, "terminal-resized.png"));
  });

  it("opens three terminals and stops them all when the panel closes", async () => {
    await session.click(".terminal-header-actions [aria-label='New Terminal']");
    await session.click(".terminal-header-actions [aria-label='New Terminal']");
    const names = () =>
      session.execute(
        "return [...document.querySelectorAll('.terminal-session-name')].map((e) => e.textContent)",
      );
    assert.deepEqual(await names(), ["Terminal 1", "Terminal 2", "Terminal 3"]);
    // The new terminal takes the keyboard.
    await session.waitFor(
      "return !!document.activeElement?.closest(\".terminal-body[aria-hidden='false']\")",
    );
    await session.waitForScreen(/\S/);
    await session.press(`echo "third-$((1 + 2))"${keys.enter}`);
    await session.waitForScreen(/^third-3$/m);
    await session.savePicture(join(output, "terminal-three-sessions.png"));

    const running = () =>
      session.executeAsync(
        `const done = arguments[arguments.length - 1];
         const key = sessionStorage.getItem('halbor-studio.window-key');
         Promise.all([1, 2, 3].map((n) => 'terminal-' + key + '-' + n).map((terminalId) =>
           window.__halbor.invoke('write_terminal', { terminalId, data: '' })
             .then(() => 'running', (error) => String(error)))).then(done);`,
      );
    assert.deepEqual(await running(), ["running", "running", "running"]);
    await session.click(".terminal-header-actions [aria-label='Close Terminal']");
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
      await session.type(".terminal-body[aria-hidden='false'] .xterm-helper-textarea", text);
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
    await session.press("`", [keys.control, keys.shift]);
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
    await session.resize(800, 600);
    for (let n = 0; n < 12; n += 1) {
      await clickText("app-menu-item", "File");
      await clickText("app-dropdown-item", "New File");
    }
    await session.click(".terminal-header-actions [aria-label='New Terminal']");
    await session.click(".terminal-header-actions [aria-label='New Terminal']");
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
    await session.savePicture(join(output, "small-window-editor-tabs.png"));
    await session.savePicture(join(output, "small-window-terminal-sessions.png"));
    await session.resize(1200, 800);
  });
});
