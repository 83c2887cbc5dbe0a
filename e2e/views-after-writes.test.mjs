// The views stay true after the workbench's own writes, in the real window: the file tree after
// Save As, a discard and Replace All; the search results after Replace All; the source control
// panel's staged and unstaged changes; a commit that Git refuses.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { answerNativeDialog, launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = join(dirname(fileURLToPath(import.meta.url)), "..");

// The app's widgets, one file each: enough to make the tree scroll.
const widgets = [
  "account_badge", "address_form", "app_bar_title", "basket_icon", "brand_logo", "cart_item",
  "cart_summary", "category_chip", "checkout_button", "coupon_field", "delivery_slot",
  "empty_cart", "error_banner", "favourite_button", "filter_sheet", "gift_card", "image_carousel",
  "loading_tile", "login_form", "order_status", "order_tile", "payment_method", "price_tag",
  "product_card", "product_grid", "promo_banner", "quantity_stepper", "rating_stars",
  "receipt_view", "review_tile", "search_bar", "section_header", "shipping_form", "size_picker",
  "sort_menu", "stock_label", "store_hours", "tab_scaffold", "user_avatar", "wish_list",
];

let driver;
let session;
let project;
// Git as the window runs it: no identity configured anywhere.
let gitEnv;

const git = (...args) => execFileSync("git", args, { cwd: project, env: gitEnv, encoding: "utf8" });

function write(path, text) {
  mkdirSync(dirname(join(project, path)), { recursive: true });
  writeFileSync(join(project, path), text);
}

// A Flutter app as `flutter create` lays it out, grown a little, in a repository whose user has not
// told Git who they are (and has told it not to guess).
function createProject() {
  project = realpathSync(mkdtempSync(join(tmpdir(), "halbor-e2e-writes-")));
  write(
    "pubspec.yaml",
    "name: shop_app\ndescription: \"A new Flutter project.\"\npublish_to: 'none'\nversion: 1.0.0+1\n\n" +
      "environment:\n  sdk: ^3.5.3\n\ndependencies:\n  flutter:\n    sdk: flutter\n\n" +
      "flutter:\n  uses-material-design: true\n",
  );
  write("analysis_options.yaml", "include: package:flutter_lints/flutter.yaml\n");
  write(".gitignore", ".dart_tool/\n/build/\n");
  write("README.md", "# shop_app\n\nA new Flutter project.\n");
  write(
    "lib/main.dart",
    "import 'package:flutter/material.dart';\n\nimport 'src/greeting.dart';\n\nvoid main() {\n  runApp(const GreetingApp());\n}\n",
  );
  write(
    "lib/src/greeting.dart",
    "import 'package:flutter/material.dart';\n\n// Says hello from GreetingApp.\nclass GreetingApp extends StatelessWidget {\n  const GreetingApp({super.key});\n\n  @override\n  Widget build(BuildContext context) => const MaterialApp(home: HomePage());\n}\n",
  );
  write(
    "lib/src/home_page.dart",
    "import 'package:flutter/material.dart';\n\nclass HomePage extends StatelessWidget {\n  const HomePage({super.key});\n\n  @override\n  Widget build(BuildContext context) => const Placeholder();\n}\n",
  );
  for (const widget of widgets) {
    const name = widget.replace(/(^|_)(.)/g, (_, __, letter) => letter.toUpperCase());
    write(
      `lib/widgets/${widget}.dart`,
      `import 'package:flutter/material.dart';\n\nclass ${name} extends StatelessWidget {\n  const ${name}({super.key});\n\n  @override\n  Widget build(BuildContext context) => const Placeholder();\n}\n`,
    );
  }
  write("test/widget_test.dart", "import 'package:flutter_test/flutter_test.dart';\n\nvoid main() {}\n");
  git("init", "-q", "-b", "main");
  git("config", "user.useConfigOnly", "true");
  git("add", ".");
  git("-c", "user.name=Ada Lovelace", "-c", "user.email=ada@example.com", "commit", "-q", "-m", "Initial commit");

  // Since then: an edit, a tracked file gone, a scratch file never tracked.
  write("README.md", "# shop_app\n\nA shop, in Flutter.\n");
  unlinkSync(join(project, "lib/src/home_page.dart"));
  write("lib/src/scratch.dart", "// Trying things out.\n");
}

// The tree's rows as the user reads them: "level name", top to bottom.
const treeShown = () =>
  session.execute(
    "return [...document.querySelectorAll('.file-item')].map((e) => e.getAttribute('aria-level') + ' ' + e.textContent)",
  );
const expanded = (name) =>
  session.execute(
    "return [...document.querySelectorAll('.file-item')].find((e) => e.textContent === arguments[0])?.getAttribute('aria-expanded') ?? null",
    [name],
  );
const treeScrollTop = () => session.execute("return document.querySelector('.file-rows').scrollTop");

// The change list as the user reads it: group labels, and "letter path" rows.
const changesShown = () =>
  session.execute(
    `return [...document.querySelectorAll('.git-changes .windowed-list-content > *')].map((row) =>
       row.classList.contains('git-change')
         ? row.querySelector('.git-change-status').textContent + ' ' + row.querySelector('.git-change-path').title
         : row.textContent)`,
  );

async function waitForChanges(expected) {
  const deadline = Date.now() + 10000;
  let shown;
  while (Date.now() < deadline) {
    shown = await changesShown();
    if (JSON.stringify(shown) === JSON.stringify(expected)) return;
    await delay(50);
  }
  assert.deepEqual(shown, expected);
}

// Clicks the button `title` of the change row for `path`, in the staged group or the other.
async function clickChange(path, title, { staged = false } = {}) {
  const marked = await session.execute(
    `const row = [...document.querySelectorAll('.git-change')].find((e) =>
       e.querySelector('.git-change-path').title === arguments[0] &&
       e.classList.contains('git-change-is-staged') === arguments[2]);
     const button = row?.querySelector("button[title='" + arguments[1] + "']");
     button?.setAttribute('data-e2e-target', '');
     return !!button;`,
    [path, title, staged],
  );
  assert.ok(marked, `a ${staged ? "staged" : "unstaged"} row ${path} with ${title}`);
  await session.click("[data-e2e-target]");
  await session.execute("document.querySelector('[data-e2e-target]')?.removeAttribute('data-e2e-target')");
}

describe("views after the workbench's own writes", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    gitEnv = { ...process.env, GIT_CONFIG_NOSYSTEM: "1", GIT_CONFIG_GLOBAL: "/dev/null" };
    for (const name of [
      "GIT_AUTHOR_NAME",
      "GIT_AUTHOR_EMAIL",
      "GIT_COMMITTER_NAME",
      "GIT_COMMITTER_EMAIL",
      "EMAIL",
    ]) {
      delete gitEnv[name];
    }
    createProject();
    ({ driver, session } = await launch(binary, {
      env: { ...gitEnv, PATH: `${join(repository, "tests/fixtures/tools")}:${process.env.PATH}` },
    }));
    await session.resize(1280, 800);
    await session.openProject(project, { timeout: 30000 });
    await session.clickWhere(".file-item", "lib");
    await session.clickWhere(".file-item", "src");
    await session.clickWhere(".file-item", "widgets");
    await session.waitForTreeRow("account_badge.dart", 3);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  it("shows a file saved under a new name in its expanded folder, keeping expansion and scroll", async () => {
    await session.clickWhere(".file-item", "greeting.dart");
    await session.waitForEditor("greeting.dart");
    // The tree scrolled down into the widgets, as a user looking for one leaves it.
    await session.execute(
      "const rows = document.querySelector('.file-rows'); rows.scrollTop = 240; rows.dispatchEvent(new Event('scroll'));",
    );
    const scrolled = await treeScrollTop();
    assert.ok(scrolled > 0, "the tree scrolls");

    await session.clickWhere(".app-menu-item", "File");
    await session.clickWhere(".app-dropdown-item", "Save As...Ctrl+Shift+S");
    const banner = join(project, "lib/src/greeting_banner.dart");
    await answerNativeDialog("Save File As", banner);
    await session.waitForTreeRow("greeting_banner.dart", 3);
    assert.equal(readFileSync(banner, "utf8"), readFileSync(join(project, "lib/src/greeting.dart"), "utf8"));
    assert.deepEqual(
      await Promise.all(["lib", "src", "widgets"].map(expanded)),
      ["true", "true", "true"],
    );
    assert.equal(await treeScrollTop(), scrolled);
    const rows = await treeShown();
    assert.deepEqual(rows.slice(rows.indexOf("2 src"), rows.indexOf("2 src") + 4), [
      "2 src",
      "3 greeting.dart",
      "3 greeting_banner.dart",
      "3 scratch.dart",
    ]);
  });

  it("lists staged and unstaged changes apart and moves a row when it is staged", async () => {
    await session.showPanel("Git");
    await waitForChanges([
      "Changes (4)",
      "M README.md",
      "D lib/src/home_page.dart",
      "?? lib/src/greeting_banner.dart",
      "?? lib/src/scratch.dart",
    ]);
    await clickChange("README.md", "Stage");
    await waitForChanges([
      "Staged Changes (1)",
      "M README.md",
      "Changes (3)",
      "D lib/src/home_page.dart",
      "?? lib/src/greeting_banner.dart",
      "?? lib/src/scratch.dart",
    ]);
    // Edited again after staging: staged and not, each with its own letter.
    write("README.md", "# shop_app\n\nA shop, in Flutter, with a cart.\n");
    await session.click("button[title='Refresh Git status']");
    await waitForChanges([
      "Staged Changes (1)",
      "M README.md",
      "Changes (4)",
      "M README.md",
      "D lib/src/home_page.dart",
      "?? lib/src/greeting_banner.dart",
      "?? lib/src/scratch.dart",
    ]);
    assert.match(git("status", "--porcelain", "--", "README.md"), /^MM README\.md$/m);
    await session.savePicture(join(output, "panel-git-staged-unstaged.png"));
  });

  it("shows Git's own words when it refuses a commit, and no clone offer", async () => {
    await session.retype("input[aria-label='Commit message']", "Describe the shop");
    await session.click("button[title='Commit']");
    await session.waitFor("return !!document.querySelector('.git-error')", 20000);
    // What git itself says for this repository and environment.
    const refused = spawnSync("git", ["commit", "-m", "Describe the shop"], {
      cwd: project,
      env: gitEnv,
      encoding: "utf8",
    });
    assert.notEqual(refused.status, 0);
    assert.match(refused.stderr, /Author identity unknown/);
    assert.equal(await session.text(".git-error"), refused.stderr.trim());
    const buttons = await session.texts(".git-sidebar-panel button");
    assert.ok(!buttons.includes("Clone Repository"), `buttons: ${JSON.stringify(buttons)}`);
    assert.equal(
      await session.execute("return document.querySelector(\"input[aria-label='Commit message']\").value"),
      "Describe the shop",
    );
    assert.equal((await changesShown())[0], "Staged Changes (1)");
    await session.savePicture(join(output, "panel-git-commit-refused.png"));
  });

  it("shows what a discard did in the expanded folder", async () => {
    // Each: the change, the tree's src rows before, then after the discard.
    const cases = [
      {
        path: "lib/src/home_page.dart",
        before: ["greeting.dart", "greeting_banner.dart", "scratch.dart"],
        after: ["greeting.dart", "greeting_banner.dart", "home_page.dart", "scratch.dart"],
      },
      {
        path: "lib/src/scratch.dart",
        before: ["greeting.dart", "greeting_banner.dart", "home_page.dart", "scratch.dart"],
        after: ["greeting.dart", "greeting_banner.dart", "home_page.dart"],
      },
    ];
    const srcRows = async () => {
      const rows = await treeShown();
      const at = rows.indexOf("2 src") + 1;
      const end = rows.findIndex((row, index) => index >= at && !row.startsWith("3 "));
      return rows.slice(at, end).map((row) => row.slice(2));
    };
    for (const { path, before: shownBefore, after: shownAfter } of cases) {
      await session.showPanel("Git");
      await clickChange(path, "Discard");
      assert.equal(await session.answerPageDialog("Discard"), `Discard changes to ${path}?`);
      await session.waitFor(
        `return ![...document.querySelectorAll('.git-change-path')].some((e) => e.title === ${JSON.stringify(path)})`,
      );
      await session.showPanel("Explorer");
      assert.notDeepEqual(shownBefore, shownAfter);
      const deadline = Date.now() + 10000;
      while (Date.now() < deadline && JSON.stringify(await srcRows()) !== JSON.stringify(shownAfter)) {
        await delay(50);
      }
      assert.deepEqual(await srcRows(), shownAfter, path);
      assert.equal(await expanded("src"), "true");
    }
  });

  it("searches again after Replace All, and shows a file it rewrote that the tree had not listed", async () => {
    // A file a tool made behind the page's back, after the folder was listed.
    write("lib/src/farewell.dart", "// Says goodbye from GreetingApp.\n");
    await session.search("GreetingApp", "8 results in 4 files");
    assert.equal(await session.replaceAll("WelcomeApp"), "Replace all 8 matches in 4 files?");
    assert.equal(readFileSync(join(project, "lib/src/farewell.dart"), "utf8"), "// Says goodbye from WelcomeApp.\n");
    // The old lines are gone from the results: the same search finds nothing now.
    await session.waitText(".search-message", "No results");
    assert.equal(await session.execute("return document.querySelectorAll('.search-result-line').length"), 0);
    await session.search("WelcomeApp", "8 results in 4 files");
    const lines = await session.texts(".search-result-line .search-line-text");
    assert.ok(lines.some((line) => line.includes("Says goodbye from WelcomeApp")), JSON.stringify(lines));

    await session.showPanel("Explorer");
    await session.waitForTreeRow("farewell.dart", 3);
    assert.equal(await expanded("widgets"), "true");
  });
});
