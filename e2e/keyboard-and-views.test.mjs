// Where the keyboard goes in daily use, in the real window: a file that loads while the user
// types in a terminal, the shell's own keys, a modal, and a file that is not text.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { Driver } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = join(dirname(fileURLToPath(import.meta.url)), "..");

const keys = { enter: "\uE007", control: "\uE009", shift: "\uE008", tab: "\uE004", escape: "\uE00C" };

let driver;
let session;
let project;

const mainDart = `import 'package:flutter/material.dart';

import 'ui/settings/app_settings_page.dart';

void main() {
  runApp(const ShopApp());
}
`;

// A Flutter app as \`flutter create\` lays it out, in a Git repository with one staged and one
// unstaged change, and enough files under lib/ to overflow the tab strip.
function createProject() {
  project = realpathSync(mkdtempSync(join(tmpdir(), "halbor-e2e-keys-")));
  const write = (path, text) => {
    mkdirSync(dirname(join(project, path)), { recursive: true });
    writeFileSync(join(project, path), text);
  };
  write(
    "pubspec.yaml",
    "name: shop_app\ndescription: A new Flutter project.\npublish_to: 'none'\nversion: 1.0.0+1\n\nenvironment:\n  sdk: ^3.5.0\n\ndependencies:\n  flutter:\n    sdk: flutter\n\nflutter:\n  uses-material-design: true\n",
  );
  write("lib/main.dart", mainDart);
  write(
    "lib/ui/settings/app_settings_page.dart",
    "import 'package:flutter/material.dart';\n\nclass AppSettingsPage extends StatelessWidget {\n  const AppSettingsPage({super.key});\n\n  @override\n  Widget build(BuildContext context) => const Placeholder();\n}\n",
  );
  for (const name of ["cart", "catalog", "checkout", "orders", "profile", "search"]) {
    write(`lib/ui/${name}/${name}_page.dart`, `// The ${name} page.\nclass ${name}Page {}\n`);
  }
  // Not UTF-8: Latin-1 text as an old editor saved it.
  write("lib/legacy_strings.dart", Buffer.from("// Gr\xfc\xdfe aus M\xfcnchen\n", "latin1"));
  const git = (...args) => execFileSync("git", args, { cwd: project, stdio: "pipe" });
  git("init", "-q", "-b", "main");
  git("add", ".");
  git("commit", "-q", "-m", "Initial commit");
  write("lib/ui/settings/app_settings_page.dart", "// Settings come later.\n");
  git("add", "lib/ui/settings/app_settings_page.dart");
  write("lib/ui/cart/cart_page.dart", "// The cart page, reworked.\nclass cartPage {}\n");
}

// Presses keys the way a person does: each character down and up, with the modifiers held.
async function press(text, modifiers = []) {
  const actions = [];
  for (const modifier of modifiers) actions.push({ type: "keyDown", value: modifier });
  for (const character of text) {
    actions.push({ type: "keyDown", value: character }, { type: "keyUp", value: character });
  }
  for (const modifier of [...modifiers].reverse()) actions.push({ type: "keyUp", value: modifier });
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

// Marks the element matching the selector whose trimmed text is `wanted`.
async function mark(selector, wanted) {
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline && !(await tryMark(selector, wanted))) await delay(100);
  assert.ok(
    await tryMark(selector, wanted),
    `a ${selector} reads ${wanted}: ${JSON.stringify(await session.texts(selector))}`,
  );
}

function tryMark(selector, wanted) {
  return session.execute(
    `document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target");
     const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
     found?.setAttribute("data-e2e-target", "");
     return !!found;`,
    [selector, wanted],
  );
}

async function clickWhere(selector, wanted) {
  await mark(selector, wanted);
  await session.click("[data-e2e-target]");
}

async function openFolder(path) {
  await clickWhere(".file-item", path);
}

const terminalScreen = () =>
  session.execute(
    `const body = [...document.querySelectorAll('.terminal-body')]
       .find((element) => element.getAttribute('aria-hidden') === 'false');
     return body ? body.querySelector('.xterm-rows').innerText : '';`,
  );

async function waitForScreen(pattern, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const text = await terminalScreen();
    if (pattern.test(text)) return;
    if (Date.now() > deadline) assert.fail(`the terminal never showed ${pattern}:\n${text}`);
    await delay(50);
  }
}

const focusIn = (selector) =>
  session.execute("return !!document.activeElement?.closest(arguments[0])", [selector]);

async function resize(width, height) {
  await session.command("POST", "/window/rect", { width, height });
  await session.waitFor(`return window.innerWidth <= ${width} && window.innerWidth > ${width} - 40`);
}

describe("keyboard and views in daily use", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    Object.assign(process.env, {
      GIT_AUTHOR_NAME: "Ada Lovelace",
      GIT_AUTHOR_EMAIL: "ada@example.com",
      GIT_COMMITTER_NAME: "Ada Lovelace",
      GIT_COMMITTER_EMAIL: "ada@example.com",
      GIT_CONFIG_NOSYSTEM: "1",
      GIT_CONFIG_GLOBAL: "/dev/null",
    });
    createProject();
    driver = await Driver.start({
      ...process.env,
      PATH: `${join(repository, "tests/fixtures/tools")}:${process.env.PATH}`,
      HALBOR_FAKE_RUN: "gradle-error",
    });
    session = await driver.session(binary);
    await session.timeouts({ script: 20000 });
    await resize(1280, 800);
    await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
    await session.command("POST", "/url", {
      url: `halbor://localhost/?projectPath=${encodeURIComponent(project)}`,
    });
    await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
    await session.waitText(".workspace-background-status", "Workspace ready", 30000);
    await session.waitFor("return !!document.querySelector('.xterm-rows')", 20000);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  it("leaves the keyboard in the terminal the user clicked while a file was loading", async () => {
    await openFolder("lib");
    await clickWhere(".file-item", "main.dart");
    // At once, before the code editor has loaded: into the terminal, and type.
    await session.click(".terminal-body[aria-hidden='false'] .xterm-container");
    await press(`echo typed-in-shell${keys.enter}`);
    await session.waitFor("return !!document.querySelector('.monaco-editor textarea')", 30000);
    await press(`echo still-in-shell${keys.enter}`);
    await waitForScreen(/^still-in-shell$/m);
    await waitForScreen(/^typed-in-shell$/m);
    assert.ok(await focusIn(".terminal-body"), "the terminal keeps the keyboard");
    assert.equal(readFileSync(join(project, "lib/main.dart"), "utf8"), mainDart);
    assert.equal(await session.execute("return !!document.querySelector('.editor-tab .dirty-dot')"), false);
  });

  it("gives the shell its keys while a terminal has the keyboard, and keeps the workbench's chords", async () => {
    const tabs = () => session.execute("return document.querySelectorAll('.editor-tab').length");
    const before = await tabs();
    assert.ok(before >= 1);
    // Ctrl+W is the line discipline's word erase, Ctrl+B is the shell's: nothing closes or hides.
    await press("echo kept erasable");
    await press("w", [keys.control]);
    await press("b", [keys.control]);
    await press(keys.enter);
    await waitForScreen(/^kept\s*$/m);
    assert.equal(await tabs(), before);
    assert.ok(await session.execute("return !!document.querySelector('.project-explorer-panel')"));
    assert.ok(await focusIn(".terminal-body"));
    // Ctrl+Shift+F and Ctrl+Shift+E stay the workbench's.
    await press("F", [keys.control, keys.shift]);
    await session.waitFor(
      "return document.querySelector('.nav-item[aria-label=\"Search\"]')?.classList.contains('active')",
    );
    await press("E", [keys.control, keys.shift]);
    await session.waitFor(
      "return document.querySelector('.nav-item[aria-label=\"Explorer\"]')?.classList.contains('active')",
    );
  });

  it("keeps Tab inside the unsaved-changes dialog, closes it on Escape and gives the keyboard back", async () => {
    await session.click(".monaco-editor .view-line");
    await press("// edited ");
    await session.waitFor("return !!document.querySelector('.editor-tab.active .dirty-dot')");
    await session.click(".editor-tab.active .editor-tab-close");
    await session.waitFor("return !!document.querySelector('.unsaved-modal')");
    for (let step = 0; step < 7; step += 1) {
      await press(keys.tab, step % 2 === 0 ? [] : [keys.shift]);
      await press(keys.tab);
      assert.ok(await focusIn(".unsaved-modal"), `the keyboard stays in the dialog (step ${step})`);
    }
    await session.savePicture(join(output, "keys-unsaved-dialog.png"));
    await press(keys.escape);
    await session.waitFor("return !document.querySelector('.unsaved-modal')");
    assert.ok(await session.execute("return !!document.querySelector('.editor-tab.active .dirty-dot')"));
    assert.equal(readFileSync(join(project, "lib/main.dart"), "utf8"), mainDart);
    assert.equal(
      await session.execute("return document.activeElement?.closest('.statusbar') ?? null"),
      null,
      "the keyboard did not land behind the dialog",
    );
  });

  it("says so in the page when a file is not text it can open", async () => {
    await clickWhere(".file-item", "legacy_strings.dart");
    await session.waitFor("return !!document.querySelector('.page-dialog')", 20000);
    assert.equal(await session.text(".page-dialog-title"), "Cannot Open File");
    assert.match(await session.text(".page-dialog-message"), /^legacy_strings\.dart: \S/);
    await press(keys.escape);
    await session.waitFor("return !document.querySelector('.page-dialog')");
  });

});
