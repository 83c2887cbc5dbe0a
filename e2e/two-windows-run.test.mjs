// Two windows on one Flutter app, in the real program: a run started in one window shows its
// lines there and brings that window's Output to the front; the other window keeps its own
// bottom panel and shows none of the run's lines.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { flutterApp, withFakeTools, writeFiles } from "./fixtures.mjs";
import { launch, pageReady } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";

let driver;
let session;
let project;
const windows = {};

// A Flutter app as `flutter create` lays it out for Linux and Android.
function createProject() {
  project = realpathSync(mkdtempSync(join(tmpdir(), "halbor-e2e-windows-")));
  writeFiles(project, flutterApp("shop_app"));
}

// What a window shows: the bottom panel's front tab, its Output's text, and whether its status
// bar shows a run.
async function shown(name) {
  await session.switchTo(windows[name]);
  return session.execute(
    `return {
       tab: document.querySelector('.terminal-tab.active')?.textContent ?? null,
       output: document.querySelector('.terminal-output')?.textContent ?? '',
       running: !!document.querySelector('[title="Stop Flutter project"]'),
     }`,
  );
}

async function waitShown(name, check) {
  const deadline = Date.now() + 20000;
  let now;
  while (Date.now() < deadline) {
    now = await shown(name);
    if (check(now)) return now;
    await delay(100);
  }
  assert.fail(`the ${name} window shows ${JSON.stringify(now)}`);
}

describe("a run in one of two windows", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createProject();
    ({ driver, session } = await launch(binary, {
      env: withFakeTools(),
    }));
    await session.resize(1280, 800);
    await session.openProject(project, { until: "runnable", timeout: 30000 });
    [windows.first] = await session.windowHandles();
    // What Open Folder does with a project open: the folder in a new window.
    await session.execute(
      `window.__halbor.createWindow('studio-' + Date.now(), {
         title: 'halbor-studio', width: 1200, height: 800, decorations: false,
         url: '/?projectPath=' + encodeURIComponent(arguments[0]) })`,
      [project],
    );
    for (let attempt = 0; attempt < 100 && !windows.second; attempt += 1) {
      windows.second = (await session.windowHandles()).find((handle) => handle !== windows.first);
      if (!windows.second) await delay(50);
    }
    assert.ok(windows.second, "a second window opened");
    await session.switchTo(windows.second);
    await session.waitFor(pageReady);
    await session.waitFor(
      "return !!document.querySelector('[title=\"Run Flutter project\"]:not([disabled])')",
      30000,
    );
  });

  after(async () => {
    if (windows.second) {
      await session?.switchTo(windows.second).catch(() => {});
      await session?.execute("window.__halbor.window.close()").catch(() => {});
      await session?.switchTo(windows.first).catch(() => {});
    }
    await session?.close();
    await driver?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  for (const [starter, other] of [
    ["first", "second"],
    ["second", "first"],
  ]) {
    it(`started in the ${starter} window, shows there only`, async () => {
      await session.switchTo(windows[other]);
      await session.clickWhere(".terminal-tab", "Output");
      const quiet = (await shown(other)).output;
      for (const name of [starter, other]) {
        await session.switchTo(windows[name]);
        await session.clickWhere(".terminal-tab", "Terminal");
      }
      const before = await waitShown(other, (now) => now.tab === "Terminal" && !now.running);

      await session.switchTo(windows[starter]);
      await session.click('[title="Run Flutter project"]');
      const started = await waitShown(
        starter,
        (now) => now.tab === "Output" && now.running && now.output.includes("Flutter run key commands."),
      );
      assert.match(started.output, /^Starting project on \S+\.\.\.\n(.*\n)*Launching lib\/main\.dart on /);
      await session.savePicture(join(output, `two-windows-run-${starter}.png`));

      // The other window heard every line and the run's state, and shows none of it.
      assert.deepEqual(await shown(other), before);
      await session.clickWhere(".terminal-tab", "Output");
      assert.equal((await shown(other)).output, quiet);

      await session.switchTo(windows[starter]);
      await session.click('[title="Stop Flutter project"]');
      await session.waitFor("return !!document.querySelector('[title=\"Run Flutter project\"]')", 20000);
      await session.waitForOutput("Flutter project stopped.");
    });
  }
});
