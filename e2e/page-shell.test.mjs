// The page's frame in the real window: a Flutter project opened from the page's address, the
// status bar and its setup popover, the theme kept across a restart, a second window.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";

import { Driver } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = resolve(dirname(fileURLToPath(import.meta.url)), "..");

const scratch = mkdtempSync(join(tmpdir(), "halbor-page-shell-"));
const project = join(scratch, "shop_app");

function write(path, text, executable = false) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  if (executable) chmodSync(path, 0o755);
}

// A Flutter project as `flutter create` leaves it, cut down to what detection reads.
function createFlutterProject() {
  write(
    join(project, "pubspec.yaml"),
    `name: shop_app
description: "A new Flutter project."
publish_to: 'none'
version: 1.0.0+1

environment:
  sdk: ^3.5.3

dependencies:
  flutter:
    sdk: flutter
  cupertino_icons: ^1.0.8

flutter:
  uses-material-design: true
`,
  );
  write(join(project, "lib", "main.dart"), "void main() {}\n");
  write(join(project, "test", "widget_test.dart"), "void main() {}\n");
  write(join(project, "linux", "CMakeLists.txt"), "cmake_minimum_required(VERSION 3.13)\n");
  write(join(project, "web", "index.html"), "<!DOCTYPE html>\n");
  write(
    join(project, "android", "app", "build.gradle"),
    `android {
    namespace = "com.example.shop_app"
    compileSdk = flutter.compileSdkVersion
    defaultConfig {
        applicationId = "com.example.shop_app"
        minSdk = flutter.minSdkVersion
    }
}
`,
  );
}

// The Dart launcher this machine lacks, printing what Dart 3.5.3 prints.
function createFakeDart() {
  const bin = join(scratch, "bin");
  write(
    join(bin, "dart"),
    `#!/bin/sh
echo 'Dart SDK version: 3.5.3 (stable) (Wed Sep 11 16:22:47 2024 +0000) on "linux_x64"'
`,
    true,
  );
  return bin;
}

let driver;
let session;

const pageReady =
  "return document.readyState === 'complete' && !!window.__halbor && " +
  "!!document.querySelector('.studio-shell')";
const theme = () =>
  session.execute("return document.querySelector('.studio-shell').getAttribute('data-theme')");

async function startWorkbench() {
  session = await driver.session(binary);
  await session.timeouts({ script: 20000 });
  await session.waitFor(pageReady);
}

async function openProject() {
  await session.command("POST", "/url", {
    url: `halbor://localhost/?projectPath=${encodeURIComponent(project)}`,
  });
  await session.waitFor(pageReady);
  await session.waitFor(
    "return document.querySelector('.workspace-background-status')?.textContent === 'Workspace ready'",
    20000,
  );
}

// A select's change as the user makes it: the value, then the change event React listens to.
async function choose(selector, value) {
  await session.execute(
    `const select = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[1]);
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    [selector, value],
  );
}

describe("the page's frame", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createFlutterProject();
    process.env.PATH = [
      join(repository, "tests/fixtures/tools"),
      createFakeDart(),
      process.env.PATH,
    ].join(":");
    driver = await Driver.start();
    await startWorkbench();
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("starts on the home view with no project", async () => {
    assert.equal(await session.text(".statusbar-project-name"), "No project open");
    assert.equal(await session.text(".statusbar-diagnostics-trigger"), "No project");
    assert.ok(
      await session.execute("return !!document.querySelector('.statusbar .status-dot-muted')"),
    );
    await session.savePicture(join(output, "home-view.png"));
  });

  it("asks for Inter only on a machine that has it", async (t) => {
    const listed = spawnSync("fc-list", ["Inter", "family"], { encoding: "utf8" });
    if (listed.error) {
      t.skip("fc-list is not installed");
      return;
    }
    const installed = listed.stdout.trim() !== "";
    const family = await session.execute("return getComputedStyle(document.body).fontFamily");
    assert.equal(/\bInter\b/.test(family), installed, family);
  });

  it("opens the project named in the page's address and names it in the status bar", async () => {
    await openProject();
    assert.equal(await session.text(".statusbar-project-name"), "shop_app");
    assert.equal(
      await session.execute(
        "return document.querySelector('.statusbar-project-name').getAttribute('title')",
      ),
      project,
    );
    assert.equal(await session.text(".statusbar-diagnostics-trigger"), "Environment ready");
    const targets = await session.execute(
      "return [...document.querySelectorAll('.statusbar select option')].map((o) => o.textContent)",
    );
    assert.ok(targets.length > 0, "the run target select lists the fake tool's devices");
    assert.ok(
      await session.execute(
        "return !document.querySelector('[title=\"Run Flutter project\"]').disabled",
      ),
    );
    await session.savePicture(join(output, "workspace.png"));
  });

  it("shows the detected configuration and the tools in the setup popover", async () => {
    await session.click(".statusbar-diagnostics-trigger");
    await session.waitFor("return !!document.querySelector('.statusbar-diagnostics-popover')");
    const popover = await session.text(".statusbar-diagnostics-popover");
    for (const expected of [
      "Project setup",
      "Detected configuration",
      "Frameworkflutter",
      "Android applicationcom.example.shop_app",
      "Required development tools",
      "Flutter",
      "Dart SDK version: 3.5.3",
    ]) {
      assert.ok(popover.includes(expected), `the popover shows ${expected}: ${popover}`);
    }
    await session.savePicture(join(output, "workspace-setup-popover.png"));
    await session.click(".editor-container");
    await session.waitFor("return !document.querySelector('.statusbar-diagnostics-popover')");
  });

  it("keeps the light theme across a restart", async () => {
    await session.click(".nav-item[aria-label='Settings']");
    await session.waitFor("return !!document.querySelector('.settings-select')");
    await choose(".settings-select", "light");
    assert.equal(await theme(), "light");
    await session.savePicture(join(output, "workspace-light.png"));

    await session.close();
    await startWorkbench();
    assert.equal(await theme(), "light");
    assert.equal(await session.execute("return document.querySelector('.settings-select')"), null);

    await openProject();
    await session.click(".nav-item[aria-label='Settings']");
    await session.waitFor("return !!document.querySelector('.settings-select')");
    assert.equal(
      await session.execute("return document.querySelector('.settings-select').value"),
      "light",
    );
    await choose(".settings-select", "dark");
    assert.equal(await theme(), "dark");
  });

  it("opens a second window from the File menu", async () => {
    const [main] = await session.windowHandles();
    await session.click(".app-menu-item");
    await session.waitFor("return !!document.querySelector('.app-dropdown')");
    await session.click(".app-dropdown-item");
    let handles = [];
    for (let attempt = 0; attempt < 100 && handles.length < 2; attempt += 1) {
      handles = await session.windowHandles();
      await new Promise((done) => setTimeout(done, 50));
    }
    assert.equal(handles.length, 2);
    const second = handles.find((handle) => handle !== main);
    await session.switchTo(second);
    await session.waitFor(pageReady);
    assert.equal(await session.text(".statusbar-project-name"), "No project open");
    const rect = await session.windowRect();
    assert.deepEqual([rect.width, rect.height], [1200, 800]);
    await session.savePicture(join(output, "second-window.png"));
    await session.switchTo(main);
  });
});
