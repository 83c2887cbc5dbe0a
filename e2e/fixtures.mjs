// What the end-to-end files share besides the driver: project files in the shape the real
// tools write them, the identity their commits are made under, and the studio's processes as
// /proc shows them.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";

// The stand-ins for the developer tools this machine lacks (flutter first of all).
export const fakeTools = join(dirname(fileURLToPath(import.meta.url)), "..", "tests", "fixtures", "tools");

// The test's environment with the stand-in tools found first on the PATH, and `extra` set.
export const withFakeTools = (extra = {}) => ({
  ...process.env,
  PATH: `${fakeTools}:${process.env.PATH}`,
  ...extra,
});

// Writes each of `files` (relative path to text) under `root`, with the folders it needs.
export function writeFiles(root, files) {
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
}

// The pubspec.yaml `flutter create` writes for the app `name`, its comments left out; with
// `devDependencies`, the test and lints packages it adds.
export function appPubspec(name, { sdk = "^3.5.3", devDependencies = false } = {}) {
  return (
    `name: ${name}\ndescription: "A new Flutter project."\npublish_to: 'none'\nversion: 1.0.0+1\n\n` +
    `environment:\n  sdk: ${sdk}\n\ndependencies:\n  flutter:\n    sdk: flutter\n\n` +
    (devDependencies ? "dev_dependencies:\n  flutter_test:\n    sdk: flutter\n  flutter_lints: ^4.0.0\n\n" : "") +
    "flutter:\n  uses-material-design: true\n"
  );
}

// The files of the app `name` as `flutter create` lays it out for Linux and Android.
export function flutterApp(name) {
  return {
    "pubspec.yaml": appPubspec(name, { devDependencies: true }),
    "analysis_options.yaml": "include: package:flutter_lints/flutter.yaml\n",
    "lib/main.dart":
      "import 'package:flutter/material.dart';\n\nvoid main() {\n  runApp(const MaterialApp(home: Placeholder()));\n}\n",
    "linux/CMakeLists.txt": `cmake_minimum_required(VERSION 3.13)\nproject(runner LANGUAGES CXX)\nset(BINARY_NAME "${name}")\n`,
    "linux/main.cc":
      '#include "my_application.h"\n\nint main(int argc, char** argv) {\n  g_autoptr(MyApplication) app = my_application_new();\n  return g_application_run(G_APPLICATION(app), argc, argv);\n}\n',
    "android/app/build.gradle":
      'plugins {\n    id "com.android.application"\n    id "kotlin-android"\n    id "dev.flutter.flutter-gradle-plugin"\n}\n\n' +
      `android {\n    namespace = "com.example.${name}"\n    compileSdk = flutter.compileSdkVersion\n}\n`,
    "test/widget_test.dart": "import 'package:flutter_test/flutter_test.dart';\n\nvoid main() {}\n",
  };
}

// Who commits in a test, and no system or user git configuration of this machine's.
export const gitIdentity = {
  GIT_AUTHOR_NAME: "Ada Lovelace",
  GIT_AUTHOR_EMAIL: "ada@example.com",
  GIT_COMMITTER_NAME: "Ada Lovelace",
  GIT_COMMITTER_EMAIL: "ada@example.com",
  GIT_CONFIG_NOSYSTEM: "1",
  GIT_CONFIG_GLOBAL: "/dev/null",
};

// The fields of /proc/PID/stat: the command name, then state and parent; null once it is gone.
export function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return {
      name: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")),
      state: fields[0],
      ppid: Number(fields[1]),
    };
  } catch {
    return null;
  }
}

// A process that is gone or has only its exit status left to be collected.
export function ended(pid) {
  const found = stat(pid);
  return found === null || found.state === "Z" || found.state === "X";
}

export const childrenOf = (pid) =>
  readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((child) => stat(child)?.ppid === pid);

// The workbench that WebKitWebDriver started for the session.
export function studioOf(driver) {
  const [studio] = childrenOf(driver.child.pid).filter((pid) => stat(pid)?.name === "halbor-studio");
  assert.ok(studio, "the driver started the studio");
  return studio;
}

// The web processes the studio started for its pages.
export const webProcessesOf = (studio) =>
  childrenOf(studio).filter((pid) => stat(pid)?.name.startsWith("WebKitWebProces"));

export const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

// The X window of the studio's own dialog titled `title` while it shows, else null.
export function shown(title) {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n")[0];
  } catch {
    return null;
  }
}

// The window of the dialog titled `title` once it shows; fails naming the windows that do.
export async function waitShown(title) {
  for (let attempt = 0; attempt < 300; attempt += 1) {
    const window = shown(title);
    if (window) return window;
    await delay(100);
  }
  let windows = "";
  try {
    windows = xdotool("search", "--onlyvisible", "--name", ".", "getwindowname", "%@");
  } catch {
    // none
  }
  assert.fail(`the "${title}" dialog opened; shown: ${JSON.stringify(windows.split("\n"))}`);
}
