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

import { Driver } from "./webdriver.mjs";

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

const pageReady =
  "return document.readyState === 'complete' && !!window.__halbor && " +
  "!!document.querySelector('.studio-shell')";

async function clickWhere(selector, wanted) {
  const marked = await session.execute(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.replace(/\\s+/g, " ").trim() === arguments[1]);
     found?.setAttribute("data-e2e-target", "");
     found?.scrollIntoView({ block: "center" });
     return !!found;`,
    [selector, wanted],
  );
  assert.ok(
    marked,
    `a ${selector} reads ${wanted}: ${JSON.stringify(await session.texts(selector))}`,
  );
  await session.click("[data-e2e-target]");
  await session.execute(
    `document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target")`,
  );
}

async function showPanel(name) {
  const selector = `.nav-item[aria-label='${name}']`;
  const active = await session.execute(
    `return document.querySelector(${JSON.stringify(selector)}).classList.contains("active")`,
  );
  if (!active) await session.click(selector);
  await session.waitFor(
    `return document.querySelector(${JSON.stringify(selector)}).classList.contains("active")`,
  );
}

const tabTexts = () => session.texts(".editor-tab");

describe("a project opened through a linked folder", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createProject();
    driver = await Driver.start();
    session = await driver.session(binary);
    await session.timeouts({ script: 20000 });
    await session.waitFor(pageReady);
    await session.command("POST", "/url", {
      url: `halbor://localhost/?projectPath=${encodeURIComponent(linked)}`,
    });
    await session.waitFor(pageReady);
    await session.waitText(
      ".workspace-background-status",
      "Workspace ready",
      20000,
    );
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("opens a file from the tree and from search in one tab", async () => {
    await clickWhere(".file-item", "lib");
    await session.waitFor(
      "return [...document.querySelectorAll(\".file-item[aria-level='2']\")].some((e) => e.textContent.trim() === 'main.dart')",
    );
    await clickWhere(".file-item", "main.dart");
    await session.waitFor(
      "return document.querySelector('.editor-tab.active')?.textContent.includes('main.dart') && !!document.querySelector('.monaco-editor textarea')",
      20000,
    );
    await showPanel("Search");
    await session.type("input[aria-label='Search project']", "NotesApp");
    await session.waitText(".search-summary", "3 results in 1 file");
    await clickWhere(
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
