// The page in daily use, in the real window: the doctor's panel says how it was opened, a guided
// fix's file shows clear of it, Save As starts beside the file, and the devices panel names a
// platform as the run target select does.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { appPubspec } from "./fixtures.mjs";
import { answerNativeDialog, launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = join(dirname(fileURLToPath(import.meta.url)), "..");

let driver;
let session;
let project;

const greeting = "class Greeting {\n  const Greeting();\n}\n";

// A Flutter app as `flutter create` lays it out for Android and Linux, its Android Gradle
// Plugin older than the Flutter SDK accepts.
function createProject() {
  project = realpathSync(mkdtempSync(join(tmpdir(), "halbor-e2e-daily-")));
  const write = (path, text) => {
    mkdirSync(dirname(join(project, path)), { recursive: true });
    writeFileSync(join(project, path), text);
  };
  write("pubspec.yaml", appPubspec("shop_app"));
  write(
    "lib/main.dart",
    "import 'package:flutter/material.dart';\n\nvoid main() {\n  runApp(const MaterialApp());\n}\n",
  );
  write("lib/src/greeting.dart", greeting);
  write(
    "android/settings.gradle.kts",
    `pluginManagement {
    val flutterSdkPath = run {
        val properties = java.util.Properties()
        file("local.properties").inputStream().use { properties.load(it) }
        properties.getProperty("flutter.sdk")
    }
    includeBuild("$flutterSdkPath/packages/flutter_tools/gradle")
}

plugins {
    id("dev.flutter.flutter-plugin-loader") version "1.0.0"
    id("com.android.application") version "7.3.0" apply false
    id("org.jetbrains.kotlin.android") version "1.8.22" apply false
}

include(":app")
`,
  );
  write(
    "android/app/build.gradle.kts",
    `plugins {
    id("com.android.application")
    id("kotlin-android")
    id("dev.flutter.flutter-gradle-plugin")
}

android {
    namespace = "com.example.shop_app"
    compileSdk = flutter.compileSdkVersion
    defaultConfig {
        applicationId = "com.example.shop_app"
        minSdk = flutter.minSdkVersion
    }
}
`,
  );
  write("linux/CMakeLists.txt", "cmake_minimum_required(VERSION 3.13)\nproject(runner LANGUAGES CXX)\n");
  write("linux/main.cc", '#include "my_application.h"\n\nint main(int argc, char** argv) {\n  return 0;\n}\n');
}

const eyebrowAndHeading = () =>
  session.execute(
    "return [document.querySelector('.run-error-eyebrow')?.textContent, document.querySelector('.run-error-heading')?.textContent]",
  );

describe("the page in daily use", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createProject();
    ({ driver, session } = await launch(binary, {
      env: {
        ...process.env,
        PATH: `${join(repository, "tests/fixtures/tools")}:${process.env.PATH}`,
        HALBOR_FAKE_RUN: "gradle-error",
      },
      script: 60000,
    }));
    await session.resize(1280, 800);
    await session.openProject(project, { until: "runnable", timeout: 30000 });
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  it("heads the diagnosis for the doctor when the user asks for it, and for the run when one fails", async () => {
    await session.openProjectDoctor();
    assert.deepEqual(await eyebrowAndHeading(), ["PROJECT DOCTOR", "Your project's diagnosis"]);
    await session.closeRunFailure();

    await session.click('[title="Run Flutter project"]');
    await session.waitForOutput("BUILD FAILED");
    await session.waitForDiagnosis();
    assert.deepEqual(await eyebrowAndHeading(), ["RUN FAILED", "We couldn't run your project"]);
    await session.closeRunFailure();
    await session.waitFor("return !!document.querySelector('[title=\"Run Flutter project\"]')", 30000);
  });

  it("opens a guided fix's file where it shows, clear of the modal and the diagnosis", async () => {
    await session.openProjectDoctor();
    await session.clickButton("Guided Fix", ".run-diagnosis-issue");
    await session.waitFor("return !!document.querySelector('.doctor-confirm-modal')");
    await session.clickButton("Open File", ".doctor-guided-file");
    await session.waitForEditor("settings.gradle.kts");
    await session.waitFor(
      "return document.querySelector('.monaco-editor .view-lines')?.textContent.includes('com.android.application')",
    );
    assert.equal(await session.execute("return !!document.querySelector('.doctor-confirm-modal')"), false);
    assert.equal(await session.execute("return !!document.querySelector('.run-error-panel')"), false);
    // Whatever lies on top across the editor's width is the editor itself.
    const covered = await session.execute(
      `const box = document.querySelector('.monaco-editor').getBoundingClientRect();
       return [0.1, 0.5, 0.9].map((at) => {
         const hit = document.elementFromPoint(box.left + box.width * at, box.top + box.height / 2);
         return hit?.closest('.monaco-editor') ? null : hit?.className ?? 'nothing';
       }).filter((hit) => hit !== null);`,
    );
    assert.deepEqual(covered, []);
    await session.savePicture(join(output, "daily-guided-fix-file.png"));
  });

  it("starts Save As in the folder of the file saved", async () => {
    await session.showPanel("Explorer");
    // A folder's rows come after its click.
    await session.clickWhere(".file-item", "lib");
    await session.waitForTreeRow("src", 2);
    await session.clickWhere(".file-item", "src");
    await session.waitForTreeRow("greeting.dart", 3);
    await session.clickWhere(".file-item", "greeting.dart");
    await session.waitForEditor("greeting.dart");
    await session.clickWhere(".app-menu-item", "File");
    await session.clickWhere(".app-dropdown-item", "Save As...Ctrl+Shift+S");
    // Only a name: the file goes to the folder the chooser opened in.
    await answerNativeDialog("Save File As", "welcome.dart");
    await session.waitFor("return document.querySelector('.editor-tab.active')?.textContent.includes('welcome.dart')");
    assert.equal(readFileSync(join(project, "lib/src/welcome.dart"), "utf8"), greeting);
    assert.equal(existsSync(join(project, "welcome.dart")), false);
  });

  it("names the Linux desktop's platform in the devices panel as the run target select does", async () => {
    await session.showPanel("Devices");
    await session.waitFor(
      "return [...document.querySelectorAll('.device-sidebar-item')].some((row) => row.textContent.includes('· linux'))",
      20000,
    );
    const row = await session.execute(
      "return [...document.querySelectorAll('.device-sidebar-item .device-text > span')].map((e) => e.textContent).find((text) => text.endsWith('· linux'))",
    );
    const option = await session.execute(
      "return document.querySelector(\"select[aria-label='Run target'] option[value='linux']\")?.textContent ?? null",
    );
    assert.equal(option, "Linux (desktop) · Linux");
    assert.equal(row, "Linux · linux");
    await session.savePicture(join(output, "daily-devices-panel.png"));
  });
});
