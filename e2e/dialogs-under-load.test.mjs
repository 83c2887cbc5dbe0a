// The window under what once ended the studio itself: native dialogs (Save As, messages,
// questions, an open chooser), screenshots and bursts of page calls together, with twelve
// files open in tabs; a window that goes with its dialog open and its calls unanswered; a page
// whose web process dies while a dialog waits for it.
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
import { dirname, join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { appPubspec, ended, shown, studioOf, waitShown, webProcessesOf, xdotool } from "./fixtures.mjs";
import { answerNativeDialog, launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";

const screens = Array.from({ length: 14 }, (_, index) => `screen_${String(index + 1).padStart(2, "0")}`);

let driver;
let session;
let project;
let studio;
let mainWindow;

function write(path, text) {
  mkdirSync(dirname(join(project, path)), { recursive: true });
  writeFileSync(join(project, path), text);
}

// A Flutter app as `flutter create` lays it out, with a screen per file.
function createProject() {
  project = realpathSync(mkdtempSync(join(tmpdir(), "halbor-e2e-dialogs-")));
  write("pubspec.yaml", appPubspec("tour_app"));
  write(
    "lib/main.dart",
    "import 'package:flutter/material.dart';\n\nvoid main() {\n  runApp(const Placeholder());\n}\n",
  );
  for (const screen of screens) {
    const name = screen.replace(/(^|_)(.)/g, (_, __, letter) => letter.toUpperCase());
    write(
      `lib/screens/${screen}.dart`,
      `import 'package:flutter/material.dart';\n\nclass ${name} extends StatelessWidget {\n  const ${name}({super.key});\n\n` +
        `  @override\n  Widget build(BuildContext context) => const Placeholder();\n}\n`,
    );
  }
}

const running = (pid) => !ended(pid);

// Gives the dialog the keyboard and presses Escape on it as the keyboard does, until it has gone.
async function dismissDialog(title) {
  const window = await waitShown(title);
  for (let attempt = 0; attempt < 10 && shown(title); attempt += 1) {
    try {
      xdotool("windowfocus", "--sync", window);
      xdotool("key", "Escape");
    } catch {
      // gone between the look and the key
    }
    for (let wait = 0; wait < 10 && shown(title); wait += 1) await delay(100);
  }
  assert.equal(shown(title), null, `the "${title}" dialog closed`);
}

// Starts, without waiting for it, a burst of `count` calls of both transports' kinds in the
// page: each call's answer is checked there, and window.__burst settles with what was wrong.
function startBurst(count) {
  return session.execute(
    `const [projectPath, screens, count] = arguments;
     const halbor = window.__halbor;
     const calls = [];
     for (let i = 0; i < count; i += 1) {
       const screen = screens[i % screens.length];
       const kind = i % 4;
       if (kind === 0) {
         calls.push(halbor.invoke("greet", { name: "call " + i }).then((text) => text === "Hello, call " + i + "! Welcome to Halbor Studio." || "greet " + i + ": " + text));
       } else if (kind === 1) {
         calls.push(halbor.invoke("read_project_file", { projectPath, filePath: "lib/screens/" + screen + ".dart" })
           .then((text) => text.includes("StatelessWidget") || "read " + screen));
       } else if (kind === 2) {
         calls.push(halbor.window.title().then((title) => typeof title === "string" || "title " + i));
       } else {
         calls.push(halbor.invoke("greet", new Uint8Array([123, 125])).then(
           () => "a byte body reached greet",
           (error) => String(error).includes("name") || "bytes " + i + ": " + String(error)));
       }
     }
     window.__burst = Promise.all(calls.map((call) => call.catch((error) => "failed: " + String(error))))
       .then((results) => results.filter((result) => result !== true));
     return true;`,
    [project, screens, count],
  );
}

async function burstProblems() {
  const answer = await session.evaluate("window.__burst");
  assert.equal(answer.ok, true, String(answer.value));
  return answer.value;
}

// Starts the page's own call of a dialog, without waiting for it; window.__dialog settles with
// its answer.
function startDialog(source) {
  return session.execute(
    `window.__dialog = (${source}).then((value) => ({ value }), (error) => ({ error: String(error) }));
     return true;`,
  );
}

async function dialogAnswer() {
  const answer = await session.evaluate("window.__dialog");
  assert.equal(answer.ok, true, String(answer.value));
  return answer.value;
}

// Chooses `item` of the title bar's menu `menu`, opening the menu first where it is closed.
async function openMenuItem(menu, item) {
  const listed = `return [...document.querySelectorAll(".app-dropdown-item")].some((e) => e.textContent.replace(/\\s+/g, " ").trim() === ${JSON.stringify(item)})`;
  for (let attempt = 0; attempt < 3 && !(await session.execute(listed)); attempt += 1) {
    await session.clickWhere(".app-menu-item", menu);
    await delay(200);
  }
  await session.clickWhere(".app-dropdown-item", item);
}

async function picture() {
  const png = Buffer.from(await session.screenshot(), "base64");
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  return png;
}

describe("native dialogs, screenshots and page calls together", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createProject();
    ({ driver, session } = await launch(binary, { env: { ...process.env, SHELL: "/bin/sh" }, script: 60000 }));
    studio = studioOf(driver);
    mainWindow = await session.command("GET", "/window");
    await session.resize(1280, 800);
    await session.openProject(project, { timeout: 30000 });
    await session.clickWhere(".file-item", "lib");
    await session.waitForTreeRow("screens", 2);
    await session.clickWhere(".file-item", "screens");
    await session.waitForTreeRow(`${screens[11]}.dart`, 3);
    for (const screen of screens.slice(0, 12)) {
      await session.clickWhere(".file-item", `${screen}.dart`);
      await session.waitForEditor(`${screen}.dart`);
    }
    assert.equal(await session.execute("return document.querySelectorAll('.editor-tab').length"), 12);
    // A terminal writes all along, so events reach the page through every round.
    const writing = await session.evaluate(`(async () => {
      const halbor = window.__halbor;
      window.__heard = 0;
      await halbor.listen("terminal-output", ({ payload }) => { window.__heard += payload.data.length; });
      await halbor.invoke("start_terminal", { terminalId: "stress", cwd: null, rows: 24, cols: 80 });
      await halbor.invoke("write_terminal", { terminalId: "stress",
        data: "while :; do seq 1 200; sleep 0.05; done\\r" });
    })()`);
    assert.equal(writing.ok, true, String(writing.value));
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    if (studio && running(studio)) process.kill(studio, "SIGTERM");
    if (project) rmSync(project, { recursive: true, force: true });
  });

  it("answers every call and runs on through rounds of Save As, messages, questions and screenshots", async () => {
    const active = join(project, "lib/screens/screen_12.dart");
    for (let round = 0; round < 6; round += 1) {
      await startBurst(400);
      // Save As, with a picture taken and more calls made while the chooser is up; every other
      // round the chooser is cancelled.
      await openMenuItem("File", "Save As...Ctrl+Shift+S");
      await waitShown("Save File As");
      await picture();
      assert.deepEqual(await session.invoke("greet", { name: "chooser" }), {
        ok: true,
        value: "Hello, chooser! Welcome to Halbor Studio.",
      });
      const copy = join(project, `lib/screens/copy_${round}.dart`);
      if (round % 2 === 0) {
        await dismissDialog("Save File As");
      } else {
        // The tab now shows the copy, whose text is the screen's.
        await answerNativeDialog("Save File As", copy);
        await session.waitForEditor(`copy_${round}.dart`);
        assert.equal(readFileSync(copy, "utf8"), readFileSync(active, "utf8"));
      }
      assert.equal(existsSync(copy), round % 2 === 1);
      await picture();

      await startBurst(100);
      await startDialog(`window.__halbor.dialog.message("Round ${round} is done.", { title: "Stress message" })`);
      await waitShown("Stress message");
      await picture();
      await answerNativeDialog("Stress message");
      assert.deepEqual(await dialogAnswer(), { value: null });

      await startDialog(`window.__halbor.dialog.confirm("Go on?", { title: "Stress question" })`);
      await waitShown("Stress question");
      await picture();
      await dismissDialog("Stress question");
      assert.deepEqual(await dialogAnswer(), { value: false });

      await startDialog(`window.__halbor.dialog.open({ title: "Stress open" })`);
      await picture();
      await dismissDialog("Stress open");
      assert.deepEqual(await dialogAnswer(), { value: null });

      assert.deepEqual(await burstProblems(), [], `round ${round}`);
      assert.ok(running(studio), `the studio runs after round ${round}`);
    }
    const heard = await session.execute("return window.__heard");
    assert.ok(heard > 100000, `the terminal's output reached the page: ${heard} bytes`);
    writeFileSync(join(output, "dialogs-under-load.png"), await picture());
    assert.equal(await session.execute("return document.querySelectorAll('.editor-tab').length"), 12);
  });

  it("runs on when a window goes with its message open and its calls unanswered", async () => {
    const main = mainWindow;
    const created = await session.evaluate(
      `new Promise((resolve, reject) => window.__halbor.createWindow("studio-stress", { url: "index.html", title: "Second window" },
         { onCreated: resolve, onFailed: reject }))`,
    );
    assert.equal(created.ok, true, String(created.value));
    let second;
    for (let attempt = 0; attempt < 100 && !second; attempt += 1) {
      second = (await session.windowHandles()).find((handle) => handle !== main);
      if (!second) await delay(100);
    }
    assert.ok(second, "the second window is a window of the session");
    await session.switchTo(second);
    await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
    await startDialog(`window.__halbor.dialog.message("This window goes.", { title: "Going window" })`);
    await waitShown("Going window");
    await startBurst(400);
    // The window closes itself under its message, its calls still on their way.
    // (The script's own answer may be lost with the window.)
    await session.execute("setTimeout(() => window.__halbor.window.close(), 300); return true").catch(() => {});
    for (let attempt = 0; attempt < 100 && (await session.windowHandles()).includes(second); attempt += 1) {
      await delay(100);
    }
    assert.ok(!(await session.windowHandles()).includes(second), "the second window has gone");
    assert.equal(shown("Going window"), null, "its message went with it");
    await delay(1000);
    assert.ok(running(studio), "the studio runs on");

    await session.switchTo(main);
    await startBurst(200);
    assert.deepEqual(await burstProblems(), []);
    await picture();
  });

  // Last: the driver ends its session with a page whose process it saw die.
  it("runs on when the page's web process dies while a dialog waits for it", async () => {
    await session.switchTo(mainWindow);
    await startBurst(400);
    await startDialog(`window.__halbor.dialog.message("Waiting.", { title: "Stress message" })`);
    await waitShown("Stress message");
    const [page] = webProcessesOf(studio);
    assert.ok(page, "the window has a web process");
    process.kill(page, "SIGKILL");
    await answerNativeDialog("Page stopped");
    await answerNativeDialog("Stress message");
    for (let attempt = 0; attempt < 300; attempt += 1) {
      if (webProcessesOf(studio).some((pid) => pid !== page)) break;
      await delay(100);
    }
    await delay(1000);
    assert.ok(running(studio), "the studio runs on");
    assert.ok(
      webProcessesOf(studio).some((pid) => pid !== page),
      "the page has a web process again",
    );
  });
});
