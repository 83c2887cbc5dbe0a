// Real-sized data in the real window: a folder of 50,000 entries in the tree and a repository
// with 10,000 changes in the source control panel. Each shows, keeps only the rows in view in
// the page, scrolls to its end, and leaves the window answering.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Driver } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const scratch = mkdtempSync(join(tmpdir(), "halbor-large-data-"));
const pubspec = (name) =>
  `name: ${name}\ndescription: "A new Flutter project."\npublish_to: 'none'\nversion: 1.0.0+1\n\n` +
  "environment:\n  sdk: ^3.5.3\n\ndependencies:\n  flutter:\n    sdk: flutter\n";

function flutterApp(name) {
  const root = join(scratch, name);
  mkdirSync(join(root, "lib"), { recursive: true });
  writeFileSync(join(root, "pubspec.yaml"), pubspec(name));
  writeFileSync(join(root, "lib", "main.dart"), "void main() {}\n");
  return root;
}

const padded = (index) => String(index).padStart(5, "0");

// An app whose root holds 50,000 generated icons beside its own files.
function iconsApp() {
  const root = flutterApp("icons_app");
  for (let i = 0; i < 50000; i += 1) writeFileSync(join(root, `icon_${padded(i)}.png`), "");
  return root;
}

// A repository whose 10,000 message files have all been edited since the last commit.
function editedRepository() {
  const root = flutterApp("messages_app");
  const folder = join(root, "lib", "l10n");
  mkdirSync(folder, { recursive: true });
  const write = (text) => {
    for (let i = 0; i < 10000; i += 1) {
      writeFileSync(join(folder, `messages_${padded(i)}.dart`), `const message${i} = '${text}';\n`);
    }
  };
  write("Hello");
  const git = (...args) => execFileSync("git", args, { cwd: root, stdio: "ignore" });
  git("init", "-q", "-b", "main");
  git("add", ".");
  git("-c", "user.name=Ada Lovelace", "-c", "user.email=ada@example.com", "commit", "-q", "-m", "Initial commit");
  write("Hello again");
  return root;
}

let driver;
let session;
const pageReady =
  "return document.readyState === 'complete' && !!window.__halbor && !!document.querySelector('.studio-shell')";

async function openProject(path) {
  await session.command("POST", "/url", {
    url: `halbor://localhost/?projectPath=${encodeURIComponent(path)}`,
  });
  await session.waitFor(pageReady, 60000);
}

// The ms a window call takes to answer now: the page is not stalled.
async function answersIn() {
  const { ms } = await session.executeAsync(`const done = arguments[0];
    const sent = performance.now();
    window.__halbor.window.isMaximized().then(() => done({ ms: performance.now() - sent }));`);
  return ms;
}

// Scrolls the list that holds `rowSelector` to its end until a row reads `last`, then gives
// the texts of its rows. The list may still be taking the rest of a long answer when its first
// rows show, so it scrolls again each frame for a while.
async function scrolledToEnd(rowSelector, last) {
  return session.executeAsync(
    `const [rowSelector, last, done] = arguments;
    const texts = () => [...document.querySelectorAll(rowSelector)].map((row) => row.textContent);
    const until = performance.now() + 60000;
    const step = () => {
      let list = document.querySelector(rowSelector);
      while (list && !(list.scrollHeight > list.clientHeight + 1)) list = list.parentElement;
      if (list) {
        list.scrollTop = list.scrollHeight;
        list.dispatchEvent(new Event("scroll"));
      }
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const rows = texts();
        if (rows.includes(last) || performance.now() > until) done(rows);
        else setTimeout(step, 100);
      }));
    };
    step();`,
    [rowSelector, last],
  );
}

const count = (selector) => session.execute(`return document.querySelectorAll(${JSON.stringify(selector)}).length`);

describe("real-sized data in the window", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    driver = await Driver.start();
    session = await driver.session(binary);
    await session.timeouts({ script: 120000 });
    await session.waitFor(pageReady, 60000);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("opens a folder of 50,000 entries and scrolls to its last one", async () => {
    await openProject(iconsApp());
    await session.waitFor("return !!document.querySelector(\".file-item[title$='icon_00000.png']\")", 120000);
    assert.ok((await count(".file-item")) < 200, `rows in the page: ${await count(".file-item")}`);
    assert.ok((await answersIn()) < 200);
    const rows = await scrolledToEnd(".file-item", "icon_49999.png");
    assert.ok(rows.includes("icon_49999.png"), `rows at the end: ${rows.slice(-3)}`);
    assert.ok(!rows.includes("icon_00000.png"));
  });

  it("lists a repository's 10,000 changes and scrolls to the last one", async () => {
    await openProject(editedRepository());
    await session.click(".nav-item[aria-label='Git']");
    await session.waitFor("return document.querySelectorAll('.git-change').length > 0", 120000);
    assert.ok(
      (await session.text(".git-sidebar-panel"))?.includes("10000"),
      "the panel counts the 10,000 changes",
    );
    assert.ok((await count(".git-change")) < 200, `rows in the page: ${await count(".git-change")}`);
    assert.ok((await answersIn()) < 200);
    const rows = await scrolledToEnd(".git-change .git-change-path", "lib/l10n/messages_09999.dart");
    assert.ok(rows.includes("lib/l10n/messages_09999.dart"), `rows at the end: ${rows.slice(-3)}`);
  });
});
