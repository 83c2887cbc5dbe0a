// End to end: the source control panel on an app that lives in a subfolder of a bigger
// repository, driven in the real window. The repository's own configuration names an
// fsmonitor command, which merely showing the panel must never start.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  chownSync,
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";

import { gitIdentity } from "./fixtures.mjs";
import { launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = resolve(dirname(fileURLToPath(import.meta.url)), "..");

const scratch = mkdtempSync(join(tmpdir(), "halbor-source-control-"));
const repo = join(scratch, "shop");
const app = join(repo, "app");
const marker = join(scratch, "fsmonitor-started");
const fsmonitor = join(scratch, "query-watchman");

function write(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

// The test's own git never starts the repository's fsmonitor command either.
const git = (cwd, ...args) =>
  execFileSync("git", ["-c", "core.fsmonitor=false", ...args], {
    cwd,
    encoding: "utf8",
  });

// A repository whose Flutter app sits in app/, beside the repository's own files.
function createRepository() {
  write(join(repo, "README.md"), "# shop\n");
  write(join(repo, "docs", "release.md"), "Release notes\n");
  write(
    join(app, "pubspec.yaml"),
    `name: shop_app
description: "A new Flutter project."
version: 1.0.0+1

environment:
  sdk: ^3.5.3

dependencies:
  flutter:
    sdk: flutter
`,
  );
  write(
    join(app, "analysis_options.yaml"),
    "include: package:flutter_lints/flutter.yaml\n",
  );
  write(join(app, "lib", "main.dart"), "void main() {}\n");
  git(repo, "init", "-q", "-b", "main");
  git(repo, "add", ".");
  git(repo, "commit", "-q", "-m", "Initial commit");

  write(join(repo, "README.md"), "# shop, edited\n");
  write(join(app, "lib", "main.dart"), "void main() { runApp(); }\n");
  write(join(app, "lib", "cart page.dart"), "class CartPage {}\n");

  write(fsmonitor, `#!/bin/sh\necho "$*" >> '${marker}'\n`);
  chmodSync(fsmonitor, 0o755);
  git(repo, "config", "core.fsmonitor", fsmonitor);
}

let driver;
let session;

// Clicks the Stage button of the row that lists `path`.
async function stageRow(path) {
  const marked = await session.execute(
    `const row = [...document.querySelectorAll(".git-change")].find((e) => e.querySelector(".git-change-path").textContent === arguments[0]);
     row?.querySelector("button[title='Stage']").setAttribute("data-e2e-target", "");
     return !!row;`,
    [path],
  );
  assert.ok(marked, `a row lists ${path}`);
  await session.click("[data-e2e-target]");
  await session.execute(
    `document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target")`,
  );
}

const staged = () =>
  git(repo, "diff", "--cached", "--name-only", "-z")
    .split("\0")
    .filter(Boolean);

describe("the source control panel in a subfolder project", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    Object.assign(process.env, gitIdentity);
    createRepository();
    process.env.PATH = [
      join(repository, "tests/fixtures/tools"),
      process.env.PATH,
    ].join(":");
    ({ driver, session } = await launch(binary));
    await session.openProject(app);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("lists the app's own changes and stages each as listed", async () => {
    await session.showPanel("Git");
    await session.waitFor(
      "return document.querySelectorAll('.git-change').length === 2",
    );
    assert.deepEqual(await session.texts(".git-change .git-change-path"), [
      "lib/main.dart",
      "lib/cart page.dart",
    ]);

    await stageRow("lib/main.dart");
    await session.waitFor(
      "return document.querySelector('.git-change .git-change-staged')?.textContent === 'M'",
    );
    assert.deepEqual(staged(), ["app/lib/main.dart"]);
    await stageRow("lib/cart page.dart");
    await session.waitFor(
      "return document.querySelectorAll('.git-change .git-change-staged').length === 2",
    );
    assert.deepEqual(staged(), ["app/lib/cart page.dart", "app/lib/main.dart"]);
    assert.deepEqual(await session.texts(".git-change .git-change-status"), [
      "A",
      "M",
    ]);
    // The repository's own change above the app is neither listed nor staged.
    assert.equal(
      git(repo, "status", "--porcelain", "--", "README.md"),
      " M README.md\n",
    );
    const picture = await session.screenshot();
    writeFileSync(
      join(output, "panel-git-subfolder.png"),
      Buffer.from(picture, "base64"),
    );
  });

  it("never starts the repository's fsmonitor command", async () => {
    await session.click("button[title='Refresh Git status']");
    await session.waitFor(
      "return document.querySelectorAll('.git-change').length === 2",
    );
    assert.equal(existsSync(marker), false, "the panel started core.fsmonitor");
    // The fixture is live: git on its own starts it.
    execFileSync("git", ["status", "--porcelain"], {
      cwd: repo,
      stdio: "ignore",
    });
    assert.ok(existsSync(marker));
  });

  it("says why a repository another user owns is not shown", async (t) => {
    if (process.getuid?.() !== 0) {
      t.skip("giving a folder to another user needs root");
      return;
    }
    const downloaded = join(scratch, "downloaded");
    cpSync(repo, downloaded, { recursive: true });
    chownSync(downloaded, 65534, 65534);
    rmSync(marker, { force: true });
    await session.openProject(join(downloaded, "app"));
    await session.showPanel("Git");
    await session.waitFor(
      "return document.querySelector('.git-error')?.textContent.includes('belongs to another user')",
      20000,
    );
    assert.deepEqual(await session.texts(".git-error"), [
      "Git refuses to work in this repository because it belongs to another user.\n" +
        `fatal: detected dubious ownership in repository at '${downloaded}'\n` +
        "To add an exception for this directory, call:\n\n" +
        `\tgit config --global --add safe.directory ${downloaded}`,
    ]);
    assert.equal(
      await session.execute(
        "return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('Initialize Repository'))",
      ),
      false,
    );
    assert.equal(existsSync(marker), false);
    const picture = await session.screenshot();
    writeFileSync(
      join(output, "panel-git-dubious-ownership.png"),
      Buffer.from(picture, "base64"),
    );
  });
});
