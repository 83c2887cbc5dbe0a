// Where the keyboard and the mouse go in daily use, in the real window: a file that loads while
// the user types in a terminal, the shell's own keys, a modal, a file that is not text, an
// overflowing tab strip, the title-bar menus, the clone dialog, Replace in Files and the
// settings' number fields.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { appPubspec, gitIdentity } from "./fixtures.mjs";
import { keys, launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = join(dirname(fileURLToPath(import.meta.url)), "..");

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
  write("pubspec.yaml", appPubspec("shop_app", { sdk: "^3.5.0" }));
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

const focusIn = (selector) =>
  session.execute("return !!document.activeElement?.closest(arguments[0])", [selector]);

describe("keyboard and views in daily use", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    Object.assign(process.env, gitIdentity);
    createProject();
    ({ driver, session } = await launch(binary, {
      env: {
        ...process.env,
        PATH: `${join(repository, "tests/fixtures/tools")}:${process.env.PATH}`,
        HALBOR_FAKE_RUN: "gradle-error",
      },
    }));
    await session.resize(1280, 800);
    await session.openProject(project, { timeout: 30000 });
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
    await session.press(`echo typed-in-shell${keys.enter}`);
    await session.waitFor("return !!document.querySelector('.monaco-editor textarea')", 30000);
    await session.press(`echo still-in-shell${keys.enter}`);
    await session.waitForScreen(/^still-in-shell$/m);
    await session.waitForScreen(/^typed-in-shell$/m);
    assert.ok(await focusIn(".terminal-body"), "the terminal keeps the keyboard");
    assert.equal(readFileSync(join(project, "lib/main.dart"), "utf8"), mainDart);
    assert.equal(await session.execute("return !!document.querySelector('.editor-tab .dirty-dot')"), false);
  });

  it("gives the shell its keys while a terminal has the keyboard, and keeps the workbench's chords", async () => {
    const tabs = () => session.execute("return document.querySelectorAll('.editor-tab').length");
    const before = await tabs();
    assert.ok(before >= 1);
    // Ctrl+W is the line discipline's word erase, Ctrl+B is the shell's: nothing closes or hides.
    await session.press("echo kept erasable");
    await session.press("w", [keys.control]);
    await session.press("b", [keys.control]);
    await session.press(keys.enter);
    await session.waitForScreen(/^kept\s*$/m);
    assert.equal(await tabs(), before);
    assert.ok(await session.execute("return !!document.querySelector('.project-explorer-panel')"));
    assert.ok(await focusIn(".terminal-body"));
    // Ctrl+Shift+F and Ctrl+Shift+E stay the workbench's.
    await session.press("F", [keys.control, keys.shift]);
    await session.waitFor(
      "return document.querySelector('.nav-item[aria-label=\"Search\"]')?.classList.contains('active')",
    );
    await session.press("E", [keys.control, keys.shift]);
    await session.waitFor(
      "return document.querySelector('.nav-item[aria-label=\"Explorer\"]')?.classList.contains('active')",
    );
  });

  it("keeps Tab inside the unsaved-changes dialog, closes it on Escape and gives the keyboard back", async () => {
    await session.click(".monaco-editor .view-line");
    await session.press("// edited ");
    await session.waitFor("return !!document.querySelector('.editor-tab.active .dirty-dot')");
    await session.click(".editor-tab.active .editor-tab-close");
    await session.waitFor("return !!document.querySelector('.unsaved-modal')");
    for (let step = 0; step < 7; step += 1) {
      await session.press(keys.tab, step % 2 === 0 ? [] : [keys.shift]);
      await session.press(keys.tab);
      assert.ok(await focusIn(".unsaved-modal"), `the keyboard stays in the dialog (step ${step})`);
    }
    await session.savePicture(join(output, "keys-unsaved-dialog.png"));
    await session.press(keys.escape);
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
    await session.press(keys.escape);
    await session.waitFor("return !document.querySelector('.page-dialog')");
  });

  it("selects a tab clicked low in an overflowing strip without scrolling it, and scrolls the strip by wheel", async () => {
    const strip = () =>
      session.execute(
        "const s = document.querySelector('.editor-tabs'); return { left: s.scrollLeft, room: s.scrollWidth - s.clientWidth };",
      );
    // Enough tabs that the strip scrolls by more than a tab's width.
    for (let made = 0; (await strip()).room < 400 && made < 30; made += 1) {
      await session.clickWhere(".app-menu-item", "File");
      await session.clickWhere(".app-dropdown-item", "New FileCtrl+N");
    }
    assert.ok((await strip()).room >= 400, "the strip overflows");
    assert.ok(await tabInStrip(".editor-tab.active"), "a new tab comes into view");

    await wheelOverStrip(-5000);
    await session.waitFor("return document.querySelector('.editor-tabs').scrollLeft === 0");
    await wheelOverStrip(150);
    await session.waitFor("return document.querySelector('.editor-tabs').scrollLeft > 0");
    const scrolled = (await strip()).left;
    assert.ok(scrolled < (await strip()).room, "the wheel scrolled part of the way");

    // A tab wholly in view, not the active one, clicked 6 px above its lower edge, where an
    // overlay scroll bar would lie.
    const index = await session.execute(
      `const area = document.querySelector('.editor-tabs').getBoundingClientRect();
       return [...document.querySelectorAll('.editor-tab')].findIndex((tab) => {
         const box = tab.getBoundingClientRect();
         return !tab.classList.contains('active') && box.left >= area.left && box.right <= area.right;
       });`,
    );
    assert.ok(index >= 0, "a whole tab shows");
    const tab = await session.element(`.editor-tab:nth-child(${index + 1})`);
    const height = await session.execute(
      "return document.querySelector('.editor-tabs').getBoundingClientRect().height",
    );
    await session.command("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: { [elementKey]: tab }, x: -30, y: Math.floor(height / 2) - 6 },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await session.waitFor(
      `return document.querySelector('.editor-tab:nth-child(${index + 1})').classList.contains('active')`,
    );
    assert.equal((await strip()).left, scrolled, "the click did not scroll the strip");

    // Scrolled to its end, the strip brings back the first tab when the tree opens its file.
    await wheelOverStrip(5000);
    await session.waitFor(
      "const s = document.querySelector('.editor-tabs'); return s.scrollLeft >= s.scrollWidth - s.clientWidth - 1",
    );
    assert.equal(await tabInStrip(".editor-tab:first-child"), false);
    await clickWhere(".file-item", "main.dart");
    await session.waitFor("return document.querySelector('.editor-tab:first-child').classList.contains('active')");
    await session.waitFor(
      `const area = document.querySelector('.editor-tabs').getBoundingClientRect();
       const box = document.querySelector('.editor-tab.active').getBoundingClientRect();
       return box.left >= area.left - 1 && box.right <= area.right + 1;`,
    );
    await session.savePicture(join(output, "keys-tab-strip-overflow.png"));
  });

  it("goes through an open title-bar menu with the arrows and closes it on Escape", async () => {
    const focusedItem = () =>
      session.execute(
        "return document.activeElement?.closest(\"[role='menuitem']\")?.firstChild.textContent ?? null",
      );
    await session.clickWhere(".app-menu-item", "Terminal");
    await session.waitFor("return !!document.querySelector('.app-dropdown')");
    const steps = [
      ["\uE015", "Terminal", "Show Terminal"],
      ["\uE015", "Terminal", "New Terminal"],
      ["\uE013", "Terminal", "Show Terminal"],
      // Up from the first item goes round to the last.
      ["\uE013", "Terminal", "Clear Terminal"],
      // Right opens the next menu.
      ["\uE014", "Help", null],
      ["\uE015", "Help", "Keyboard Shortcuts"],
    ];
    for (const [key, menu, item] of steps) {
      await session.press(key);
      await session.waitFor(
        `return document.querySelector(".app-dropdown[role='menu']")?.getAttribute('aria-label') === ${JSON.stringify(menu)}`,
      );
      if (item !== null) assert.equal(await focusedItem(), item);
    }
    await session.press(keys.escape);
    await session.waitFor("return !document.querySelector('.app-dropdown')");
    assert.equal(await session.execute("return !!document.querySelector('.page-dialog')"), false);
  });

  it("closes the clone dialog on Escape and gives the keyboard back to what opened it", async () => {
    await session.click(".app-titlebar-logo");
    await session.waitFor("return !!document.querySelector('.home-page')");
    // From the keyboard, so that the card holds it when the dialog opens.
    await session.execute(
      "[...document.querySelectorAll('.quick-card')].find((card) => card.textContent.startsWith('Clone Repository')).focus()",
    );
    await session.press(keys.enter);
    await session.waitFor("return !!document.querySelector('.clone-dialog')");
    await session.waitFor("return !!document.activeElement?.closest('.clone-dialog')");
    await session.press("https://example.com/shop_app.git");
    await session.press(keys.escape);
    await session.waitFor("return !document.querySelector('.clone-dialog')");
    assert.ok(await focusIn(".quick-card"), "the keyboard is back on the card");
    await session.click(".nav-item[aria-label='Explorer']");
    await session.waitFor("return !!document.querySelector('.editor-panel')");
  });

  it("puts the keyboard in the replace field on Ctrl+Shift+H with an empty query", async () => {
    const places = [
      // From the code editor, the search panel shown.
      async () => {
        await session.showPanel("Search");
        await session.click(".monaco-editor .view-lines");
      },
      // From a terminal, another panel shown.
      async () => {
        await session.showPanel("Explorer");
        await session.click(".terminal-body[aria-hidden='false'] .xterm-container");
      },
    ];
    for (const [place, goThere] of places.entries()) {
      await goThere();
      await session.press("H", [keys.control, keys.shift]);
      await session.waitFor(
        "return document.activeElement?.getAttribute('aria-label') === 'Replace with'",
      ).catch(async (error) => {
        const now = await session.execute("return document.activeElement?.outerHTML.slice(0, 120) ?? null");
        assert.fail(`place ${place}: the keyboard is in ${now} (${error.message})`);
      });
      assert.equal(await session.execute("return document.querySelector(\"input[aria-label='Search project']\").value"), "");
    }
  });

  it("applies a settings number in range as it is typed and puts the value in effect back only on leaving", async () => {
    await session.showPanel("Settings");
    const fontSize = () =>
      session.execute("return document.querySelector('.monaco-editor .view-lines')?.style.fontSize ?? null");
    const field = (label) => `input.settings-number[data-label='${label}']`;
    await session.execute(
      `for (const row of document.querySelectorAll('.settings-row')) {
         const input = row.querySelector('input.settings-number');
         if (input) input.setAttribute('data-label', row.querySelector('span').textContent);
       }`,
    );
    const value = (label) => session.execute(`return document.querySelector(${JSON.stringify(field(label))}).value`);
    const editorSize = field("Editor font size");
    await session.click(editorSize);
    await session.retype(editorSize, "18");
    await session.waitFor("return document.querySelector('.monaco-editor .view-lines')?.style.fontSize === '18px'");
    assert.ok(await focusIn(editorSize), "the field keeps the keyboard");
    // Values the field does not take stay as typed while the user is in the field.
    for (const [label, typed, inEffect] of [
      ["Editor font size", "9", "18"],
      ["Editor font size", "30", "18"],
      ["Tab size", "2.5", null],
    ]) {
      const before = await value(label);
      await session.click(field(label));
      await session.retype(field(label), typed);
      await delay(300);
      assert.equal(await value(label), typed, `${label} shows ${typed} while in the field`);
      assert.equal(await fontSize(), "18px");
      await session.press(keys.tab);
      await session.waitFor(`return document.querySelector(${JSON.stringify(field(label))}).value === ${JSON.stringify(inEffect ?? before)}`);
    }
  });
});

const elementKey = "element-6066-11e4-a52e-4f735466cecf";

// Turns the mouse wheel over the middle of the tab strip, down by `deltaY` (up when below 0).
// Each turn is a wheel of its own: the driver gives a wheel's later turns less the earlier ones.
let wheels = 0;
async function wheelOverStrip(deltaY) {
  const strip = await session.element(".editor-tabs");
  wheels += 1;
  await session.command("POST", "/actions", {
    actions: [
      {
        type: "wheel",
        id: `wheel-${wheels}`,
        actions: [{ type: "scroll", origin: { [elementKey]: strip }, x: 0, y: 0, deltaX: 0, deltaY }],
      },
    ],
  });
}

// True when the element lies wholly within the tab strip's view.
function tabInStrip(selector) {
  return session.execute(
    `const area = document.querySelector('.editor-tabs').getBoundingClientRect();
     const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return box.left >= area.left - 1 && box.right <= area.right + 1;`,
    [selector],
  );
}
