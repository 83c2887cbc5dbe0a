// A 100 MB log in the real window: its text crosses whole both ways as page calls, through
// the page scheme, letters of every UTF-8 length and all, and it opens in the editor.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Driver, pageReady } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const scratch = mkdtempSync(join(tmpdir(), "halbor-large-file-"));
const line = "2026-12-17 03:20:16.123 I/flutter (13296): frame rendered in 16 ms, layout 3 ms, paint 2 ms\n";
const lines = Math.ceil((100 << 20) / line.length);

// A Flutter app whose build wrote a 100 MB log beside its sources; its last line is marked.
function appWithLargeLog() {
  const root = join(scratch, "logs_app");
  mkdirSync(join(root, "lib"), { recursive: true });
  writeFileSync(
    join(root, "pubspec.yaml"),
    "name: logs_app\ndescription: \"A new Flutter project.\"\npublish_to: 'none'\nversion: 1.0.0+1\n\n" +
      "environment:\n  sdk: ^3.5.3\n\ndependencies:\n  flutter:\n    sdk: flutter\n",
  );
  writeFileSync(join(root, "lib", "main.dart"), "void main() {}\n");
  writeFileSync(join(root, "build.log"), `${line.repeat(lines - 1)}Build finished: café ☕\n`);
  return root;
}

let driver;
let session;

describe("a 100 MB file in the window", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    driver = await Driver.start();
    session = await driver.session(binary);
    await session.timeouts({ script: 240000 });
    await session.waitFor(pageReady, 60000);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("carries the file's text whole both ways as page calls", async () => {
    const root = appWithLargeLog();
    await session.command("POST", "/url", {
      url: `halbor://localhost/?projectPath=${encodeURIComponent(root)}`,
    });
    await session.waitFor(pageReady, 60000);
    const result = await session.executeAsync(
      `const [root, done] = arguments;
      (async () => {
        const text = await window.__halbor.invoke('read_project_file', { projectPath: root, filePath: 'build.log' });
        await window.__halbor.invoke('write_project_file', { projectPath: root, filePath: 'copy.log', content: text });
        done({ length: text.length, end: text.slice(-40) });
      })().catch((error) => done({ error: String(error) }));`,
      [root],
    );
    assert.deepEqual(result, {
      length: line.length * (lines - 1) + "Build finished: café ☕\n".length,
      end: `${line}Build finished: café ☕\n`.slice(-40),
    });
    assert.ok(
      readFileSync(join(root, "copy.log")).equals(readFileSync(join(root, "build.log"))),
      "the written copy is the file, byte for byte",
    );
  });

  it("opens the file with the editor's heavy features off, says so, and answers while it opens", async () => {
    await session.waitFor(
      "return document.querySelector('.workspace-background-status')?.textContent === 'Workspace ready'",
      60000,
    );
    await session.click(".file-item[title$='build.log']");
    // A small call sent once the open is under way is answered before the text shows.
    const order = await session.executeAsync(
      `const done = arguments[0];
      const shown = () => [...document.querySelectorAll('.editor-container .view-line')]
        .some((line) => line.textContent.replace(/\u00a0/g, ' ').includes('frame rendered in 16 ms'));
      const seen = [];
      window.__halbor.invoke('greet', { name: 'Ada' }).then((text) => seen.push(shown() ? 'text, then ' + text : text));
      const poll = setInterval(() => {
        if (shown()) {
          clearInterval(poll);
          seen.push('text shown');
          done(seen);
        }
      }, 50);`,
    );
    assert.deepEqual(order, ["Hello, Ada! Welcome to Halbor Studio.", "text shown"]);
    const tab = await session.execute(
      `const tab = [...document.querySelectorAll('.editor-tab')].find((t) => t.textContent.includes('build.log'));
      return { note: tab?.querySelector('.editor-tab-large')?.getAttribute('aria-label') ?? null };`,
    );
    assert.deepEqual(tab, {
      note: "Large file: highlighting, minimap, folding, wrapping and suggestions are off",
    });
  });
});
