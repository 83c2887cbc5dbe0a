// The workbench at the two window sizes users work in, 800x600 and 1280x800, in the real
// window: the tab strip with many tabs, source control with staged and unstaged changes, the
// Output of a run and the run-failure panel, each saved as a picture and its layout checked
// from the elements' boxes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  mkdirSync,
  mkdtempSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = join(dirname(fileURLToPath(import.meta.url)), "..");

const scratch = realpathSync(mkdtempSync(join(tmpdir(), "halbor-e2e-sizes-")));
const project = join(scratch, "shop_catalog_app");
const bin = join(scratch, "bin");
// How the next `flutter run` goes: "running" (until stopped) or "gradle-error".
const runMode = join(scratch, "run-mode");

const pages = [
  "cart",
  "catalog",
  "checkout",
  "orders",
  "profile",
  "search",
  "settings",
  "wishlist",
];

function write(path, text, executable = false) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  if (executable) chmodSync(path, 0o755);
}

// A Flutter app as `flutter create` lays it out, with a page per feature, in a Git repository
// with two staged and two unstaged changes.
function createProject() {
  const file = (path, text) => write(join(project, path), text);
  file(
    "pubspec.yaml",
    "name: shop_catalog_app\ndescription: \"A new Flutter project.\"\npublish_to: 'none'\nversion: 1.0.0+1\n\n" +
      "environment:\n  sdk: ^3.5.3\n\ndependencies:\n  flutter:\n    sdk: flutter\n\n" +
      "dev_dependencies:\n  flutter_test:\n    sdk: flutter\n  flutter_lints: ^4.0.0\n\n" +
      "flutter:\n  uses-material-design: true\n",
  );
  file(
    "analysis_options.yaml",
    "include: package:flutter_lints/flutter.yaml\n",
  );
  file(
    "lib/main.dart",
    "import 'package:flutter/material.dart';\n\nvoid main() {\n  runApp(const MaterialApp(home: Placeholder()));\n}\n",
  );
  for (const name of pages) {
    file(
      `lib/features/${name}/${name}_page.dart`,
      `import 'package:flutter/material.dart';\n\nclass ${name[0].toUpperCase()}${name.slice(1)}Page extends StatelessWidget {\n  const ${name[0].toUpperCase()}${name.slice(1)}Page({super.key});\n\n  @override\n  Widget build(BuildContext context) => const Placeholder();\n}\n`,
    );
  }
  file(
    "linux/CMakeLists.txt",
    'cmake_minimum_required(VERSION 3.13)\nproject(runner LANGUAGES CXX)\nset(BINARY_NAME "shop_catalog_app")\n',
  );
  file(
    "android/app/build.gradle",
    'plugins {\n    id "com.android.application"\n    id "kotlin-android"\n    id "dev.flutter.flutter-gradle-plugin"\n}\n\nandroid {\n    namespace = "com.example.shop_catalog_app"\n    compileSdk = 33\n}\n',
  );
  file(
    "test/widget_test.dart",
    "import 'package:flutter_test/flutter_test.dart';\n\nvoid main() {}\n",
  );
  const git = (...args) =>
    execFileSync("git", args, { cwd: project, stdio: "pipe" });
  git("init", "-q", "-b", "main");
  git("add", ".");
  git("commit", "-q", "-m", "Initial commit");
  file("lib/features/cart/cart_page.dart", "// The cart, reworked.\n");
  file(
    "lib/features/checkout/payment_summary.dart",
    "// The payment summary.\n",
  );
  git(
    "add",
    "lib/features/cart/cart_page.dart",
    "lib/features/checkout/payment_summary.dart",
  );
  file("lib/features/orders/orders_page.dart", "// Orders, in progress.\n");
  file("lib/features/profile/avatar_picker.dart", "// Not yet added.\n");
}

// The shared stand-in for the Flutter tool, its run going on or failing as `runMode` says.
function createTools() {
  const flutter = join(repository, "tests/fixtures/tools/flutter");
  write(
    join(bin, "flutter"),
    `#!/bin/sh
if [ "\${1:-}" = run ] && [ "$(cat '${runMode}')" = gradle-error ]; then
  HALBOR_FAKE_RUN=gradle-error exec '${flutter}' "$@"
fi
exec '${flutter}' "$@"
`,
    true,
  );
}

let driver;
let session;
let tabsOpen = false;

// Facts of the page's layout, from the elements' boxes in the window.
const layout = (source, args = []) =>
  session.execute(
    `const box = (element) => {
       const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
       return { left, top, right, bottom, width, height };
     };
     const boxOf = (selector) => {
       const element = document.querySelector(selector);
       return element ? box(element) : null;
     };
     const inside = (inner, outer) => !!inner && !!outer && inner.left >= outer.left - 0.5 &&
       inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
     const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
     // Whether a click at the element's middle lands on it, nothing drawn over it.
     const clickable = (selector) => {
       const element = document.querySelector(selector);
       if (!element) return false;
       const { left, top, width, height } = element.getBoundingClientRect();
       return element.contains(document.elementFromPoint(left + width / 2, top + height / 2));
     };
     // The width the element's font gives the first \`count\` characters of \`text\`.
     const textWidth = (element, text, count) => {
       const probe = document.createElement("span");
       probe.style.cssText = "position:fixed;visibility:hidden;white-space:pre";
       probe.style.font = getComputedStyle(element).font;
       probe.textContent = [...text].slice(0, count).join("");
       document.body.append(probe);
       const width = probe.getBoundingClientRect().width;
       probe.remove();
       return width;
     };
     ${source}`,
    args,
  );

// Clicks the tree's row `name` once the tree shows it (a folder lists its entries a moment
// after it opens).
async function clickTreeRow(name) {
  await session.waitFor(
    `return [...document.querySelectorAll(".file-item")].some((row) => row.textContent.trim() === ${JSON.stringify(name)})`,
  );
  await session.clickWhere(".file-item", name);
}

// Opens every feature's page from the tree, the last one ending in front.
async function openManyTabs() {
  await session.showPanel("Explorer");
  await clickTreeRow("lib");
  await clickTreeRow("features");
  for (const name of pages) {
    await clickTreeRow(name);
    await clickTreeRow(`${name}_page.dart`);
    await session.waitForEditor(`${name}_page.dart`);
  }
  tabsOpen = true;
}

// Waits until the page has painted its latest state, as the user sees it.
const painted = () =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );

// The active tab, its close button and the strip's box within the window, as painted once the
// strip has settled: a side panel shown again narrows it over a few frames.
const activeTabShowsWhole = async () => {
  const until = Date.now() + 3000;
  for (;;) {
    await painted();
    const seen = await layout(`const strip = boxOf(".editor-tabs");
      return {
        tab: document.querySelector(".editor-tab.active")?.textContent ?? null,
        whole: inside(boxOf(".editor-tab.active"), strip) &&
          inside(boxOf(".editor-tab.active .editor-tab-close"), strip) && inside(strip, screen),
        closeClickable: clickable(".editor-tab.active .editor-tab-close"),
      };`);
    if ((seen.whole && seen.closeClickable) || Date.now() > until) return seen;
  }
};

async function startRun(mode) {
  write(runMode, mode);
  await session.click('[title="Run Flutter project"]');
}

async function stopRun() {
  const running =
    "return !!document.querySelector('[title=\"Stop Flutter project\"]')";
  if (await session.execute(running))
    await session.click('[title="Stop Flutter project"]');
  await session.waitFor(
    "return !!document.querySelector('[title=\"Run Flutter project\"]')",
    15000,
  );
}

describe("the workbench at 800x600 and 1280x800", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createProject();
    createTools();
    write(runMode, "running");
    ({ driver, session } = await launch(binary, {
      env: { ...process.env, PATH: `${bin}:${process.env.PATH}` },
      script: 30000,
    }));
    await session.resize(1280, 800);
    await session.openProject(project, { until: "runnable", timeout: 30000 });
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  // The wide size first: the narrow one then also shows what a window made smaller keeps.
  for (const [width, height] of [
    [1280, 800],
    [800, 600],
  ]) {
    const size = `${width}x${height}`;
    const picture = (name) =>
      session.savePicture(join(output, `window-${size}-${name}.png`));

    it(`${size}: keeps the active tab and its close button whole in an overflowing strip`, async () => {
      await session.resize(width, height);
      if (!tabsOpen) await openManyTabs();
      const overflowing = await session.execute(
        "const strip = document.querySelector('.editor-tabs'); return strip.scrollWidth > strip.clientWidth;",
      );
      assert.ok(overflowing, "the tabs overflow the strip");
      assert.deepEqual(await activeTabShowsWhole(), {
        tab: "wishlist_page.dart×",
        whole: true,
        closeClickable: true,
      });
      // A tab brought to the front from the tree, now off the strip's other end.
      await clickTreeRow("cart_page.dart");
      await session.waitForEditor("cart_page.dart");
      assert.deepEqual(await activeTabShowsWhole(), {
        tab: "cart_page.dart×",
        whole: true,
        closeClickable: true,
      });
      await clickTreeRow("wishlist_page.dart");
      await session.waitForEditor("wishlist_page.dart");
      assert.deepEqual(await activeTabShowsWhole(), {
        tab: "wishlist_page.dart×",
        whole: true,
        closeClickable: true,
      });
      // The side panel hidden and shown again widens and narrows the strip.
      await session.click(".nav-item[aria-label='Explorer']");
      await session.waitFor(
        "return !document.querySelector('.project-explorer-panel')",
      );
      // Seen wide for a frame at least, as a user sees it before showing the panel again.
      await painted();
      await session.click(".nav-item[aria-label='Explorer']");
      await session.waitFor(
        "return !!document.querySelector('.project-explorer-panel')",
      );
      assert.deepEqual(await activeTabShowsWhole(), {
        tab: "wishlist_page.dart×",
        whole: true,
        closeClickable: true,
      });
      await picture("tabs");
    });

    it(`${size}: lists staged and unstaged changes with their names readable`, async () => {
      await session.showPanel("Git");
      await session.waitFor(
        "return !!document.querySelector('.git-change.git-change-is-staged') && !!document.querySelector('.git-change:not(.git-change-is-staged)')",
        15000,
      );
      await picture("source-control");
      const rows =
        await layout(`return [...document.querySelectorAll(".git-change")].map((row) => {
          const name = row.querySelector(".git-change-name");
          const actions = row.querySelector(".git-change-actions");
          return {
            name: name.textContent,
            staged: row.classList.contains("git-change-is-staged"),
            whole: box(name).width >= textWidth(name, name.textContent, Infinity) - 0.5 && inside(box(name), box(row)),
            clear: box(name).right <= box(actions).left + 0.5,
          };
        });`);
      assert.deepEqual(rows.map((row) => [row.name, row.staged]).sort(), [
        ["avatar_picker.dart", false],
        ["cart_page.dart", true],
        ["orders_page.dart", false],
        ["payment_summary.dart", true],
      ]);
      for (const row of rows) {
        assert.ok(
          row.whole && row.clear,
          `${row.name} shows whole, clear of its buttons: ${JSON.stringify(rows)}`,
        );
      }
      await session.showPanel("Explorer");
    });

    it(`${size}: shows a run's output one line per line, the project and target readable`, async () => {
      await startRun("running");
      await session.waitForOutput("A Dart VM Service on");
      await session.waitFor(
        "return !!document.querySelector('[title=\"Stop Flutter project\"]')",
      );
      await picture("output");
      const lines = [
        "Flutter run key commands.",
        "r Hot reload. 🔥🔥🔥",
        "R Hot restart.",
        "h List all available interactive commands.",
      ];
      const text = await session.text(".terminal-output");
      assert.ok(text.includes(lines.join("\n")), text);
      assert.ok(!text.includes("\r"), text);
      // Each of the lines drawn one line below the one before.
      const drawn = await layout(
        `const pre = document.querySelector(".terminal-output");
         const tops = [];
         const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
         for (let node = walker.nextNode(); node; node = walker.nextNode()) {
           arguments[0].forEach((line, index) => {
             const at = node.data.indexOf(line + "\\n");
             if (at < 0 || tops[index] !== undefined) return;
             const range = document.createRange();
             range.setStart(node, at);
             range.setEnd(node, at + 1);
             tops[index] = range.getBoundingClientRect().top;
           });
         }
         return { tops, lineHeight: parseFloat(getComputedStyle(pre).lineHeight) };`,
        [lines],
      );
      assert.equal(drawn.tops.length, lines.length, JSON.stringify(drawn));
      for (let index = 1; index < lines.length; index += 1) {
        const step = drawn.tops[index] - drawn.tops[index - 1];
        assert.ok(
          Math.abs(step - drawn.lineHeight) < 1,
          `${lines[index]} lies ${step}px below the line before`,
        );
      }

      const bar = await layout(`
        const name = document.querySelector(".statusbar-project-name");
        const target = document.querySelector(".statusbar-target");
        const items = [document.querySelector(".statusbar-project"),
          ...document.querySelectorAll(".statusbar-actions > *")].map(box);
        const shown = target.options[target.selectedIndex].text;
        return {
          name: name.textContent,
          nameRoom: name.clientWidth - textWidth(name, name.textContent, 12),
          target: shown,
          // The select's text starts after its left padding and ends before its arrow.
          targetRoom: target.clientWidth - 29 - textWidth(target, shown, 12),
          onScreen: items.every((item) => inside(item, screen)),
          apart: items.every((item, index) => index === 0 || items[index - 1].right <= item.left + 0.5),
          labelled: [...document.querySelectorAll(".statusbar-actions button")]
            .every((button) => button.textContent.trim() !== "" && button.title !== ""),
        };`);
      assert.equal(bar.name, "shop_catalog_app");
      assert.ok(
        bar.nameRoom >= 0,
        `the project name shows a dozen letters: ${JSON.stringify(bar)}`,
      );
      assert.ok(
        bar.targetRoom >= 0,
        `the run target shows a dozen letters: ${JSON.stringify(bar)}`,
      );
      assert.ok(
        bar.onScreen && bar.apart,
        `the status bar's items fit the window apart: ${JSON.stringify(bar)}`,
      );
      assert.ok(
        bar.labelled,
        "every status bar button keeps its label and title",
      );
      await stopRun();
    });

    it(`${size}: keeps the run-failure panel's diagnosis readable and its Close and Open Output on screen`, async () => {
      await startRun("gradle-error");
      try {
        await session.waitForDiagnosis();
        await picture("run-failure");
        // The run's output as the panel shows it, one line per line as the tool printed them.
        const raw = await session.text(".run-error-raw pre");
        assert.ok(
          raw.includes(
            "* Try:\n> Run with --stacktrace option to get the stack trace.\n> Run with --info",
          ),
          raw,
        );
        const panel = await layout(`
          const content = document.querySelector(".run-error-content");
          const footer = boxOf(".run-error-footer");
          const buttons = [...document.querySelectorAll(".run-error-footer button")];
          const before = { buttons: buttons.map((button) => button.textContent),
            onScreen: buttons.every((button) => inside(box(button), screen)),
            clickable: [".run-error-footer button:first-child", ".run-error-footer button:last-child"].every(clickable) };
          // At the scroller's end its last line stands above the footer, not under it.
          content.scrollTop = content.scrollHeight;
          const last = box(content.querySelector(".run-error-raw summary"));
          return { ...before, scrolls: content.scrollHeight > content.clientHeight ? content.scrollTop > 0 : true,
            lastAboveFooter: last.bottom <= footer.top + 0.5, footerInPanel: inside(footer, boxOf(".run-error-panel")) };`);
        assert.deepEqual(panel, {
          buttons: ["Close", "Open Output"],
          onScreen: true,
          clickable: true,
          scrolls: true,
          lastAboveFooter: true,
          footerInPanel: true,
        });
        await picture("run-failure-end");
        // A card's button brought into view, as the keyboard's focus brings it, is clear to click.
        const cardButtons = await layout(`
          const buttons = [...document.querySelectorAll(".run-diagnosis-issue button")];
          return buttons.map((button, index) => {
            button.setAttribute("data-e2e-card", String(index));
            button.focus();
            button.scrollIntoView({ block: "nearest" });
            const fine = clickable("[data-e2e-card='" + index + "']");
            button.removeAttribute("data-e2e-card");
            return fine;
          });`);
        assert.ok(
          cardButtons.length > 0 && cardButtons.every(Boolean),
          JSON.stringify(cardButtons),
        );
        await session.execute(
          "document.querySelector('.run-error-content').scrollTop = 0",
        );
      } finally {
        // Whatever failed, the next size starts without the panel or a run.
        if (
          await session.execute(
            "return !!document.querySelector('.run-error-panel')",
          )
        ) {
          await session.closeRunFailure();
        }
        await stopRun();
      }
    });
  }
});
