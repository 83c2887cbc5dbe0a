// A failed run in the real window: the run-failure panel with the project doctor's diagnosis,
// and the dependency fix proposed from it, verified or rolled back.
import assert from "node:assert/strict";
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";

import { launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const fixtureApp = join(repository, "tests/fixtures/doctor-output/shop_app");

const scratch = mkdtempSync(join(tmpdir(), "halbor-run-doctor-"));
const project = join(scratch, "shop_app");
const bin = join(scratch, "bin");
// What the next `flutter run` does: "gradle-error" (the shared stand-in's failing Android
// build), "dart-error" (a package that no longer compiles against the installed SDK) or
// "running" (the stand-in's run that lasts until it is stopped).
const runMode = join(scratch, "run-mode");
// What `flutter analyze` reports when this file exists: its text names a behaviour of the
// shared stand-in ("errors").
const analyzeMode = join(scratch, "analyze-mode");

function write(path, text, executable = false) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  if (executable) chmodSync(path, 0o755);
}

// The doctor's fixture app (its pubspec, lock and pub listings) with an Android module.
const manifests = ["pubspec.yaml", "pubspec.lock"];

function copyManifests() {
  for (const name of manifests) {
    copyFileSync(join(fixtureApp, name), join(project, name));
  }
}

const readManifests = () => manifests.map((name) => readFileSync(join(project, name), "utf8"));

function createProject() {
  mkdirSync(project, { recursive: true });
  copyManifests();
  write(join(project, "lib", "main.dart"), "void main() {}\n");
  write(
    join(project, "android", "app", "build.gradle"),
    `plugins {
    id "com.android.application"
    id "kotlin-android"
    id "dev.flutter.flutter-gradle-plugin"
}

android {
    namespace = "com.example.shop_app"
    compileSdk = 33
    defaultConfig {
        applicationId = "com.example.shop_app"
        minSdk = flutter.minSdkVersion
    }
}
`,
  );
}

// The Android build of an app on get 4.6.5 under a Flutter SDK without ThemeData.backgroundColor.
const dartErrorRun = `Launching lib/main.dart on sdk gphone64 x86 64 in debug mode...
../../../.pub-cache/hosted/pub.dev/get-4.6.5/lib/get_navigation/src/snackbar/snackbar.dart:452:31: Error: The getter 'backgroundColor' isn't defined for the class 'ThemeData'.
 - 'ThemeData' is from 'package:flutter/src/material/theme_data.dart' ('../../../flutter/packages/flutter/lib/src/material/theme_data.dart').
Try correcting the name to the name of an existing getter, or defining a getter named 'backgroundColor'.
          color: Theme.of(context).backgroundColor,
                                   ^^^^^^^^^^^^^^^
Target kernel_snapshot failed: Exception

FAILURE: Build failed with an exception.

* What went wrong:
Execution failed for task ':app:compileFlutterBuildDebug'.
> Process 'command '/opt/flutter/bin/flutter'' finished with non-zero exit value 1

* Try:
> Run with --stacktrace option to get the stack trace.
> Run with --info or --debug option to get more log output.
> Run with --scan to get full insights.
> Get more help at https://help.gradle.org.

BUILD FAILED in 21s
Running Gradle task 'assembleDebug'...                             21.9s
Error: Gradle task assembleDebug failed with exit code 1
`;

function createTools() {
  write(join(scratch, "dart-error-run.txt"), dartErrorRun);
  write(
    join(bin, "flutter"),
    `#!/bin/sh
if [ "\${1:-}" = run ] && [ "$(cat '${runMode}')" = running ]; then
  exec '${join(repository, "tests/fixtures/tools/flutter")}' "$@"
fi
if [ "\${1:-}" = run ] && [ "$(cat '${runMode}')" = dart-error ]; then
  cat '${join(scratch, "dart-error-run.txt")}' >&2
  exit 1
fi
if [ "\${1:-}" = analyze ] && [ -f '${analyzeMode}' ]; then
  HALBOR_FAKE_ANALYZE=$(cat '${analyzeMode}')
  export HALBOR_FAKE_ANALYZE
fi
if [ "\${1:-}-\${2:-}" = pub-get ]; then
  # Resolving takes a moment, as it does for real; the dialog shows it while it lasts.
  '${join(repository, "tests/fixtures/tools/flutter")}' "$@"
  code=$?
  sleep 2
  exit $code
fi
HALBOR_FAKE_RUN=gradle-error exec '${join(repository, "tests/fixtures/tools/flutter")}' "$@"
`,
    true,
  );
  write(
    join(bin, "dart"),
    `#!/bin/sh
echo 'Dart SDK version: 3.5.3 (stable) (Wed Sep 11 16:22:47 2024 +0000) on "linux_x64"'
`,
    true,
  );
}

let driver;
let session;

async function runFromStatusBar() {
  await session.click('[title="Run Flutter project"]');
}

// A run that failed by itself has ended already; the status bar then offers Run again.
async function stopFromStatusBar() {
  const running = "return !!document.querySelector('[title=\"Stop Flutter project\"]')";
  if (await session.execute(running)) await session.click('[title="Stop Flutter project"]');
  await session.waitFor(
    "return !!document.querySelector('[title=\"Run Flutter project\"]')",
    10000,
  );
}

// A run whose Dart build fails in the get package, diagnosed, with its fix proposed.
async function proposeDependencyFix() {
  write(runMode, "dart-error");
  await runFromStatusBar();
  await session.waitForOutput("BUILD FAILED in 21s");
  await session.openProjectDoctor();
  const [first] = await session.shownIssueTitles();
  assert.equal(first, "Dependency compatibility is blocking the build");
  await session.savePicture(join(output, "run-failure-dependency-diagnosis.png"));
  await session.clickButton("Apply Safe Fix", ".run-diagnosis-issue");
  await session.waitFor("return !!document.querySelector('.doctor-confirm-modal')");
  assert.equal(await modalText(".doctor-confirm-header h2"), "Apply targeted dependency fix?");
  assert.equal(await modalText(".doctor-confirm-package"), "PackagegetVersion4.6.6");
  assert.equal(await modalText(".doctor-confirm-description"), "get: 4.6.5 -> 4.6.6");
}

const modalText = (selector) =>
  session.execute(
    `return document.querySelector(".doctor-confirm-modal " + arguments[0])?.textContent ?? null`,
    [selector],
  );

// Records every status line and active stage the dialog paints while a fix runs.
async function watchProgress() {
  await session.execute(`
    const seen = (window.__seenProgress = { statuses: [], stages: [] });
    const note = (list, text) => text && list.at(-1) !== text && list.push(text);
    new MutationObserver(() => {
      note(seen.statuses, document.querySelector(".doctor-fix-status-line")?.textContent);
      note(seen.stages, document.querySelector(".doctor-fix-stage.active")?.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
}

async function waitForResult(title) {
  await session.waitFor(
    `return document.querySelector(".doctor-confirm-header h2")?.textContent === ${JSON.stringify(title)}`,
    60000,
  );
}

describe("a failed run in the real window", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createProject();
    createTools();
    write(runMode, "gradle-error");
    ({ driver, session } = await launch(binary, {
      env: { ...process.env, PATH: `${bin}:${process.env.PATH}` },
      script: 60000,
    }));
    await session.openProject(project, { until: "runnable", timeout: 30000 });
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("opens the run-failure panel on a refused start, with the doctor's issues in answer order", async () => {
    // Another window's run holds the one Flutter run of the process.
    write(runMode, "running");
    assert.deepEqual(
      await session.invoke("run_flutter_project", { projectPath: project, deviceId: "linux" }),
      {
        ok: true,
        value: "Flutter project started",
      },
    );
    await runFromStatusBar();
    await session.waitForDiagnosis();
    assert.equal(
      await session.execute("return document.querySelector('.run-error-eyebrow').textContent"),
      "RUN FAILED",
    );
    const raw = await session.execute(
      "return document.querySelector('.run-error-raw pre')?.textContent ?? null",
    );
    assert.equal(raw, "Flutter project is already running");
    const titles = await session.shownIssueTitles();
    assert.ok(titles.length > 0);
    assert.deepEqual(titles, (await session.diagnosedReport(project)).titles);
    await session.savePicture(join(output, "run-failure-refused-start.png"));
    await session.closeRunFailure();
    assert.deepEqual(await session.invoke("stop_flutter_project", {}), {
      ok: true,
      value: "Flutter project stopped",
    });
    write(runMode, "gradle-error");
  });

  it("diagnoses the Gradle failure in the run's output from Project Doctor", async () => {
    await runFromStatusBar();
    await session.waitForOutput("BUILD FAILED in 14s");
    await session.openProjectDoctor();
    const raw = await session.execute(
      "return document.querySelector('.run-error-raw pre').textContent",
    );
    assert.ok(raw.includes("Execution failed for task ':app:checkDebugAarMetadata'."), raw);
    const titles = await session.shownIssueTitles();
    assert.ok(titles.includes("Android build errors detected"), titles.join(" | "));
    assert.deepEqual(titles, (await session.diagnosedReport(project)).titles);
    await session.savePicture(join(output, "run-failure-gradle-diagnosis.png"));
    await session.closeRunFailure();
    await stopFromStatusBar();
  });

  it("gives Run back when the run fails by itself and opens the diagnosis of its output", async () => {
    write(runMode, "gradle-error");
    await runFromStatusBar();
    // No Stop pressed: the end of the tool's process brings Run back by itself.
    await session.waitFor(
      "return !!document.querySelector('[title=\"Run Flutter project\"]:not([disabled])')",
      30000,
    );
    assert.equal(
      await session.execute("return !!document.querySelector('[title=\"Hot Reload\"]')"),
      false,
    );
    await session.waitForDiagnosis();
    const raw = await session.execute(
      "return document.querySelector('.run-error-raw pre')?.textContent ?? ''",
    );
    // The diagnosis is of the whole run, its last line included.
    assert.ok(raw.includes("BUILD FAILED in 14s"), raw);
    assert.ok(raw.startsWith("Starting project on "), raw);
    assert.ok((await session.shownIssueTitles()).includes("Android build errors detected"));
    await session.savePicture(join(output, "run-failure-ended-by-itself.png"));
    await session.closeRunFailure();

    // The ended run no longer counts as running: Run starts a new one.
    await runFromStatusBar();
    await session.waitForOutput("Flutter project started");
    await session.waitForDiagnosis();
    await session.closeRunFailure();
    await stopFromStatusBar();
  });

  it("proposes the doctor's dependency update from the panel", async () => {
    await proposeDependencyFix();
    await session.savePicture(join(output, "safe-fix-confirm.png"));
    await session.clickButton("Cancel", ".doctor-confirm-modal");
    await session.waitFor("return !document.querySelector('.doctor-confirm-modal')");
    // Back at the diagnosis, which stays until a fix runs.
    assert.ok(await session.execute("return !!document.querySelector('.run-diagnosis')"));
    await session.closeRunFailure();
    await stopFromStatusBar();
  });

  it("applies the dependency fix, following its stages to the verified result", async () => {
    await proposeDependencyFix();
    await watchProgress();
    await session.clickButton("Apply Fix", ".doctor-confirm-modal");
    // While flutter pub get runs, its lines show as they come.
    await session.waitFor(
      "return document.querySelector('.doctor-fix-stage.active')?.textContent === 'Installing dependencies' && " +
        "document.querySelectorAll('.doctor-fix-live-output > div').length > 0",
      20000,
    );
    await session.savePicture(join(output, "safe-fix-running.png"));
    await waitForResult("Safe Fix Completed");
    assert.equal(await modalText(".doctor-confirm-header p"), "get was processed and verified.");
    const message = await modalText(".doctor-fix-result .doctor-confirm-description");
    assert.ok(message.startsWith("TARGETED DEPENDENCY FIX\n\n"), message);
    assert.ok(message.includes("Version: 4.6.5 -> 4.6.6"), message);
    const { statuses, stages } = await session.execute("return window.__seenProgress");
    for (const status of ["Running flutter pub get...", "Running flutter analyze..."]) {
      assert.ok(statuses.includes(status), `${status} in ${statuses.join(" | ")}`);
    }
    assert.ok(stages.includes("Installing dependencies"), stages.join(" | "));
    assert.ok(stages.includes("Verifying project"), stages.join(" | "));
    // The diagnosis it answered is gone with the fix.
    assert.ok(await session.execute("return !document.querySelector('.run-error-panel')"));
    assert.match(readFileSync(join(project, "pubspec.yaml"), "utf8"), /^ {2}get: \^4\.6\.6$/m);
    await session.savePicture(join(output, "safe-fix-completed.png"));
    await session.clickButton("Close", ".doctor-confirm-actions");
    await session.waitFor("return !document.querySelector('.doctor-confirm-modal')");
    await stopFromStatusBar();
  });

  it("rolls a fix back when the verification fails, leaving the files as they were", async () => {
    copyManifests();
    write(analyzeMode, "errors");
    const before = readManifests();
    await proposeDependencyFix();
    await session.clickButton("Apply Fix", ".doctor-confirm-modal");
    await waitForResult("Safe Fix Failed");
    assert.equal(
      await modalText(".doctor-confirm-header p"),
      "get could not be applied successfully.",
    );
    const message = await modalText(".doctor-fix-result .doctor-confirm-description");
    assert.ok(
      message.startsWith("Safe dependency fix was rolled back because flutter pub get failed.\n\n"),
      message,
    );
    assert.deepEqual(readManifests(), before);
    await session.savePicture(join(output, "safe-fix-rolled-back.png"));
    await session.clickButton("Close", ".doctor-confirm-actions");
    await session.waitFor("return !document.querySelector('.doctor-confirm-modal')");
    rmSync(analyzeMode);
    await stopFromStatusBar();
  });

  it("guides an Android Gradle Plugin upgrade without changing the project", async () => {
    const settings = join(project, "android", "settings.gradle.kts");
    write(
      settings,
      `plugins {
    id("dev.flutter.flutter-plugin-loader") version "1.0.0"
    id("com.android.application") version "7.3.0" apply false
}
`,
    );
    const before = readManifests();
    await session.openProjectDoctor();
    await session.clickButton("Guided Fix", ".run-diagnosis-issue");
    await session.waitFor("return !!document.querySelector('.doctor-confirm-modal')");
    assert.equal(await modalText(".doctor-confirm-header h2"), "Guided AGP Fix");
    assert.equal(
      await modalText(".doctor-confirm-package"),
      "Current version7.3.0Required minimum8.11.1+",
    );
    assert.equal(await modalText(".doctor-guided-file code"), "android/settings.gradle.kts");
    await session.savePicture(join(output, "guided-agp-fix.png"));
    await session.clickButton("I have Updated It → Re-check", ".doctor-confirm-actions");
    await session.waitFor("return !document.querySelector('.doctor-confirm-modal')");
    // The re-check's diagnosis shows: the plugin is still too old.
    await session.waitFor(
      "return [...document.querySelectorAll('.run-diagnosis-issue button')].some((b) => b.textContent === 'Guided Fix')",
      20000,
    );
    assert.deepEqual(readManifests(), before);
    assert.match(readFileSync(settings, "utf8"), /version "7\.3\.0" apply false/);
    await session.closeRunFailure();
    rmSync(settings);
  });
});
