// A project opened through a linked folder, in the real window: the tree and the search name
// each file by one path, so a file opened from both shows in one tab, and a save from that tab
// reaches the one file.
import assert from "node:assert/strict";
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";

const scratch = mkdtempSync(join(tmpdir(), "halbor-linked-project-"));
// The project lives on another disk, linked into the folder where the user keeps projects.
const real = join(scratch, "data", "src", "notes_app");
const linked = join(scratch, "projects", "notes_app");

function write(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

const mainDart = `import 'package:flutter/material.dart';

void main() {
  runApp(const NotesApp());
}

class NotesApp extends StatelessWidget {
  const NotesApp({super.key});

  @override
  Widget build(BuildContext context) {
    return const MaterialApp(home: Text('Notes'));
  }
}
`;

function createProject() {
  write(
    join(real, "pubspec.yaml"),
    `name: notes_app
description: "A new Flutter project."
version: 1.0.0+1

environment:
  sdk: ^3.5.3

dependencies:
  flutter:
    sdk: flutter
`,
  );
  write(join(real, "lib", "main.dart"), mainDart);
  write(join(real, "test", "widget_test.dart"), "void main() {}\n");
  mkdirSync(dirname(linked), { recursive: true });
  symlinkSync(real, linked);
}

let driver;
let session;

const tabTexts = () => session.texts(".editor-tab");

describe("a project opened through a linked folder", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createProject();
    ({ driver, session } = await launch(binary));
    await session.openProject(linked);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("opens a file from the tree and from search in one tab", async () => {
    await session.clickWhere(".file-item", "lib");
    await session.waitForTreeRow("main.dart", 2);
    await session.clickWhere(".file-item", "main.dart");
    await session.waitForEditor("main.dart");
    await session.search("NotesApp", "3 results in 1 file");
    await session.clickWhere(
      ".search-result-line",
      "7class NotesApp extends StatelessWidget {",
    );
    await session.waitFor(
      "return !!document.querySelector('.search-match-decoration')",
      20000,
    );
    const tabs = await tabTexts();
    assert.equal(tabs.length, 1, `one tab: ${JSON.stringify(tabs)}`);
    await session.savePicture(join(output, "linked-project-one-tab.png"));

    // The one tab saves to the one file.
    await session.type(".monaco-editor textarea", "// mine\n");
    await session.waitFor(
      "return !!document.querySelector('.editor-tab.active .dirty-dot')",
    );
    await session.click("[title='Save File']");
    await session.waitFor(
      "return !document.querySelector('.editor-tab.active .dirty-dot')",
    );
    assert.ok(
      readFileSync(join(real, "lib", "main.dart"), "utf8").includes("// mine"),
    );
  });
});
