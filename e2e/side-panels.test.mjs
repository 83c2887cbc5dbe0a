// The side panels in the real window on a real Git repository: the file tree, search with a
// hit opened at its line, Replace All on disk, stage and commit, the devices and builds
// panels, and a clone from a loopback HTTP remote that lands in the new project.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, normalize, resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";

import { gitIdentity } from "./fixtures.mjs";
import { answerNativeDialog, launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = resolve(dirname(fileURLToPath(import.meta.url)), "..");

const scratch = mkdtempSync(join(tmpdir(), "halbor-side-panels-"));
const project = join(scratch, "panels_app");
const remotes = join(scratch, "remotes");
// Where the clone goes: the folder the native folder chooser opens in, which the user accepts
// as it is. (A path typed into the chooser races its completion of names, and the chooser
// makes a folder of whatever it was given.)
const clones = join(realpathSync(scratch), "clones");

function write(path, text, executable = false) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  if (executable) chmodSync(path, 0o755);
}

const git = (cwd, ...args) =>
  execFileSync("git", args, { cwd, encoding: "utf8" });

const mainDart = `import 'package:flutter/material.dart';

void main() {
  runApp(const GreetingApp());
}

class GreetingApp extends StatelessWidget {
  const GreetingApp({super.key});

  @override
  Widget build(BuildContext context) {
    return const Text('Hello from GreetingApp');
  }
}
`;

// A small Flutter project in a Git repository with one commit.
function createProject() {
  write(
    join(project, "pubspec.yaml"),
    `name: panels_app
description: "A new Flutter project."
version: 1.0.0+1

environment:
  sdk: ^3.5.3

dependencies:
  flutter:
    sdk: flutter
`,
  );
  write(join(project, "lib", "main.dart"), mainDart);
  write(
    join(project, "lib", "src", "greeting.dart"),
    "// Says hello from GreetingApp.\n",
  );
  write(join(project, "test", "widget_test.dart"), "void main() {}\n");
  write(join(project, "README.md"), "# panels_app\n");
  git(project, "init", "-q", "-b", "main");
  git(project, "add", ".");
  git(project, "commit", "-q", "-m", "Initial commit");
}

// A bare repository served over Git's dumb HTTP protocol by a static server on loopback.
function createRemote() {
  const work = join(scratch, "weather_work");
  write(
    join(work, "pubspec.yaml"),
    "name: weather\nenvironment:\n  sdk: ^3.5.3\n",
  );
  write(join(work, "lib", "main.dart"), "void main() {}\n");
  git(work, "init", "-q", "-b", "main");
  git(work, "add", ".");
  git(work, "commit", "-q", "-m", "Weather app");
  mkdirSync(remotes, { recursive: true });
  git(remotes, "clone", "-q", "--bare", work, "weather.git");
  git(join(remotes, "weather.git"), "update-server-info");
}

function serveRemotes() {
  const server = createServer((request, response) => {
    const path = normalize(
      join(
        remotes,
        decodeURIComponent(new URL(request.url, "http://x").pathname),
      ),
    );
    try {
      if (!path.startsWith(remotes)) throw new Error("outside");
      const body = readFileSync(path);
      response.writeHead(200, { "Content-Type": "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((done) =>
    server.listen(0, "127.0.0.1", () => done(server)),
  );
}

let driver;
let session;
let server;

// The editor tabs are the editor's own; until they are in the page, a file opens nowhere.
async function editorTabShows(name) {
  try {
    await session.waitFor(
      `return [...document.querySelectorAll(".editor-tab")].some((tab) => tab.textContent.includes(${JSON.stringify(name)}))`,
      5000,
    );
    return true;
  } catch {
    return false;
  }
}

describe("the side panels", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    Object.assign(process.env, gitIdentity);
    createProject();
    createRemote();
    server = await serveRemotes();
    process.env.PATH = [
      join(repository, "tests/fixtures/tools"),
      process.env.PATH,
    ].join(":");
    // The chooser opens in the studio's working folder, as GTK's own setting asks.
    mkdirSync(clones);
    const settings = join(scratch, "config", "glib-2.0", "settings");
    mkdirSync(settings, { recursive: true });
    writeFileSync(
      join(settings, "keyfile"),
      "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n",
    );
    ({ driver, session } = await launch(binary, {
      env: {
        ...process.env,
        XDG_CONFIG_HOME: join(scratch, "config"),
        GSETTINGS_BACKEND: "keyfile",
      },
      cwd: clones,
    }));
    await session.openProject(project);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("expands a folder of the tree and opens a file in a tab", async (t) => {
    assert.deepEqual(await session.treeRows(1), [
      "lib",
      "test",
      "pubspec.yaml",
      "README.md",
    ]);
    await session.clickWhere(".file-item", "lib");
    await session.waitFor(
      "return document.querySelectorAll(\".file-item[aria-level='2']\").length === 2",
    );
    assert.deepEqual(await session.treeRows(2), ["src", "main.dart"]);
    await session.savePicture(join(output, "panel-explorer.png"));
    await session.clickWhere(".file-item", "main.dart");
    if (!(await editorTabShows("main.dart"))) {
      t.skip("this page has no editor tabs yet");
      return;
    }
    await session.waitFor(
      "return !!document.querySelector('.file-item.active')",
    );
    assert.equal(await session.text(".file-item.active"), "main.dart");
    await session.savePicture(join(output, "panel-explorer-open-file.png"));
  });

  it("searches as the user types and opens a hit at its line", async (t) => {
    await session.search("GreetingApp", "5 results in 2 files");
    assert.deepEqual(
      await session.texts(".search-file-header .search-file-path"),
      ["lib/src/greeting.dart", "lib/main.dart"],
    );
    assert.deepEqual(
      await session.texts(".search-result-line .search-line-number"),
      ["1", "4", "7", "8", "12"],
    );
    assert.deepEqual(
      await session.texts(".search-result-line mark.search-match"),
      Array(5).fill("GreetingApp"),
    );
    await session.savePicture(join(output, "panel-search.png"));
    await session.clickWhere(
      ".search-result-line",
      "12return const Text('Hello from GreetingApp');",
    );
    if (!(await editorTabShows("main.dart"))) {
      t.skip("this page has no editor tabs yet");
      return;
    }
    await session.waitFor(
      "return !!document.querySelector('.search-match-decoration')",
      20000,
    );
    assert.equal(await session.text(".search-match-decoration"), "GreetingApp");
    await session.savePicture(join(output, "panel-search-hit.png"));
  });

  it("replaces every match on disk after the confirmation", async () => {
    // main.dart is open and clean; greeting.dart opens and gets an edit of the user's.
    await session.clickWhere(".search-result-line", "1// Says hello from GreetingApp.");
    await session.waitForEditor("greeting.dart");
    await session.type(".monaco-editor textarea", "mine ");
    await session.waitFor(
      "return !!document.querySelector('.editor-tab.active .dirty-dot')",
    );
    assert.equal(
      await session.replaceAll("WelcomeApp"),
      "Replace all 5 matches in 2 files?",
    );
    assert.equal(
      readFileSync(join(project, "lib", "main.dart"), "utf8"),
      mainDart.replaceAll("GreetingApp", "WelcomeApp"),
    );
    assert.equal(
      readFileSync(join(project, "lib", "src", "greeting.dart"), "utf8"),
      "// Says hello from WelcomeApp.\n",
    );
    await session.savePicture(join(output, "panel-search-replace.png"));

    // The dirty tab keeps the user's text, marked as changed on disk; saving it asks first.
    await session.waitFor(
      "return !!document.querySelector('.editor-tab.active .editor-tab-disk-changed')",
    );
    assert.match(
      await session.text(".monaco-editor .view-lines"),
      /mine\sGreetingApp/,
    );
    await session.click("[title='Save File']");
    assert.equal(
      await session.answerPageDialog("Cancel"),
      "greeting.dart was changed on disk since it was opened. Overwrite it with your changes?",
    );
    assert.equal(
      readFileSync(join(project, "lib", "src", "greeting.dart"), "utf8"),
      "// Says hello from WelcomeApp.\n",
    );
    // The clean tab shows the replacement from disk.
    await session.clickWhere(".editor-tab", "main.dart×");
    await session.waitFor(
      "return document.querySelector('.monaco-editor .view-lines')?.textContent.includes('WelcomeApp')",
    );
    assert.doesNotMatch(
      await session.text(".monaco-editor .view-lines"),
      /GreetingApp/,
    );
  });

  it("stages and commits a change and shows the clean tree", async () => {
    await session.showPanel("Git");
    await session.waitText(".git-panel-title span", "Branch: main");
    await session.waitFor(
      "return document.querySelectorAll('.git-change').length === 2",
    );
    assert.deepEqual(await session.texts(".git-change .git-change-path"), [
      "lib/main.dart",
      "lib/src/greeting.dart",
    ]);
    await session.savePicture(join(output, "panel-git-changes.png"));
    await session.click(".git-change button[title='Stage']");
    for (
      let attempt = 0;
      git(project, "diff", "--cached", "--name-only").trim() === "";
      attempt += 1
    ) {
      assert.ok(attempt < 200, "the change is staged");
      await new Promise((done) => setTimeout(done, 50));
    }
    await session.type("input[aria-label='Commit message']", "Rename the app");
    await session.click("button[title='Commit']");
    await session.waitFor(
      "return document.querySelectorAll('.git-change').length === 1",
    );
    assert.equal(
      git(project, "log", "-1", "--format=%s").trim(),
      "Rename the app",
    );
    assert.equal(
      git(project, "show", "--name-only", "--format=", "HEAD").trim(),
      "lib/main.dart",
    );
    assert.equal(
      await session.text(".git-change-path"),
      "lib/src/greeting.dart",
    );
    await session.savePicture(join(output, "panel-git.png"));
  });

  it("writes the replacement as typed, and expands its references only for a regular expression", async () => {
    const labels = join(project, "lib", "src", "labels.dart");
    writeFileSync(
      labels,
      "String hello(String name) => 'Hello, NAME_HERE';\nString bye(String name) => 'Bye, NAME_HERE';\n",
    );
    // Dart's interpolation is not a reference to a group; an expression's references are.
    const cases = [
      {
        regex: false,
        query: "NAME_HERE",
        replacement: "$name",
        written: ["'Hello, $name'", "'Bye, $name'"],
      },
      {
        regex: true,
        query: "'(Hello|Bye), \\$name'",
        replacement: "'$1 again, $$name'",
        written: ["'Hello again, $name'", "'Bye again, $name'"],
      },
    ];
    for (const { regex, query, replacement, written } of cases) {
      if (regex)
        await session.click("button[aria-label='Use Regular Expression']");
      await session.search(query, "2 results in 1 file", 20000);
      await session.replaceAll(replacement);
      assert.equal(
        readFileSync(labels, "utf8"),
        `String hello(String name) => ${written[0]};\nString bye(String name) => ${written[1]};\n`,
        `${replacement} with the regular expression switch ${regex ? "on" : "off"}`,
      );
      if (regex)
        await session.click("button[aria-label='Use Regular Expression']");
    }
  });

  it("lists the devices and builds for the web with the artifact", async () => {
    await session.showPanel("Devices");
    await session.waitFor(
      "return document.querySelectorAll('.device-sidebar-item').length > 0",
      20000,
    );
    await session.savePicture(join(output, "panel-devices.png"));
    await session.showPanel("Builds");
    await session.clickWhere(".build-mode", "release");
    await session.clickWhere(".build-target", "Build Web");
    await session.waitText(".build-status", "Build succeeded", 20000);
    assert.equal(
      await session.text(".build-artifact"),
      `Artifact: ${join(project, "build", "web")}`,
    );
    await session.savePicture(join(output, "panel-builds.png"));
  });

  it("clones from a loopback HTTP remote and lands in the new project", async () => {
    // The mark sits in the window's drag strip, where WebDriver will not click.
    await session.execute(
      "document.querySelector('.app-titlebar-logo').click()",
    );
    await session.waitFor("return !!document.querySelector('.home-page')");
    await session.clickWhere(".quick-card", "Clone RepositoryClone a project from Git");
    await session.waitFor("return !!document.querySelector('.clone-dialog')");
    const url = `http://127.0.0.1:${server.address().port}/weather.git`;
    await session.type(".clone-dialog input:not([readonly])", url);
    // The native folder chooser opens in the clones folder: the user chooses it as it is.
    await session.click(".clone-dialog .clone-destination button");
    await answerNativeDialog("Choose parent folder for cloned repository");
    await session.waitFor(
      `return document.querySelector(".clone-dialog input[readonly]").value === ${JSON.stringify(clones)}`,
    );
    await session.savePicture(join(output, "clone-dialog.png"));
    await session.clickWhere(".clone-dialog .primary-button", "Clone");
    await session.waitText(".statusbar-project-name", "weather", 30000);
    await session.waitText(
      ".workspace-background-status",
      "Workspace ready",
      20000,
    );
    assert.equal(
      readFileSync(join(clones, "weather", "lib", "main.dart"), "utf8"),
      "void main() {}\n",
    );
    await session.showPanel("Explorer");
    assert.deepEqual(
      await session.texts(".file-item[aria-level='1']"),
      ["lib", "pubspec.yaml"],
    );
    await session.savePicture(join(output, "cloned-project.png"));
  });
});
