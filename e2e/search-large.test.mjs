// A one-letter search in a large project: a small call does not wait behind the answer of
// 700,000 hits, and the hit list scrolls to its very end.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Driver } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const scratch = mkdtempSync(join(tmpdir(), "halbor-search-large-"));
const project = join(scratch, "big_app");
const files = 1000;
const linesPerFile = 700;

// A Flutter app whose lib/ holds many generated model files, every line of which has an "e".
function createProject() {
  mkdirSync(project, { recursive: true });
  writeFileSync(
    join(project, "pubspec.yaml"),
    "name: big_app\nenvironment:\n  sdk: ^3.5.3\ndependencies:\n  flutter:\n    sdk: flutter\n",
  );
  for (let file = 0; file < files; file += 1) {
    const folder = join(project, "lib", "models", `group_${file % 20}`);
    mkdirSync(folder, { recursive: true });
    let text = "";
    for (let line = 1; line <= linesPerFile; line += 1) {
      text += `  final value${line} = ${file};\n`;
    }
    writeFileSync(join(folder, `model_${file}.g.dart`), text);
  }
}

let driver;
let session;

describe("a search with a very large answer", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    createProject();
    driver = await Driver.start();
    session = await driver.session(binary);
    await session.timeouts({ script: 120000 });
    const ready =
      "return document.readyState === 'complete' && !!window.__halbor && " +
      "!!document.querySelector('.studio-shell')";
    await session.waitFor(ready);
    await session.command("POST", "/url", {
      url: `halbor://localhost/?projectPath=${encodeURIComponent(project)}`,
    });
    await session.waitFor(ready);
    await session.waitFor(
      "return document.querySelector('.workspace-background-status')?.textContent === 'Workspace ready'",
      20000,
    );
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("answers a small call first and scrolls through 700,000 hits", async () => {
    await session.execute(
      `document.querySelector(".nav-item[aria-label='Search']").click()`,
    );
    await session.waitFor(
      "return !!document.querySelector(\"input[aria-label='Search project']\")",
    );
    // A small call sent just after the search answers before the search's answer is in.
    const order = await session.executeAsync(
      `const [args, done] = arguments;
      const order = [];
      let hits = 0;
      const large = window.__halbor.invoke("search_project", args).then((answer) => {
        hits = answer.length;
        order.push("search");
      });
      const small = window.__halbor.window.isMaximized().then(() => order.push("small call"));
      Promise.all([large, small]).then(() => done({ order, hits }), (error) => done({ error: String(error) }));`,
      [
        {
          projectPath: project,
          query: "e",
          caseSensitive: false,
          wholeWord: false,
          regex: false,
          filesToInclude: "",
          filesToExclude: "",
        },
      ],
    );
    assert.equal(order.error, undefined);
    assert.ok(order.hits >= files * linesPerFile, `${order.hits} hits`);
    assert.deepEqual(order.order, ["small call", "search"]);

    // The same search from the panel: its first hits are listed while it still says it is
    // searching, and then its list holds every hit and draws only those in view.
    await session.execute(`
      window.firstHitsWhileSearching = null;
      const watch = new MutationObserver(() => {
        if (!document.querySelector(".search-result-line")) return;
        window.firstHitsWhileSearching = [...document.querySelectorAll(".search-message")]
          .some((message) => message.textContent === "Searching...");
        watch.disconnect();
      });
      watch.observe(document.body, { childList: true, subtree: true });
    `);
    await session.command(
      "POST",
      `/element/${await session.element("input[aria-label='Search project']")}/value`,
      {
        text: "e",
      },
    );
    await session.waitFor(
      `const shown = /^(\\d+) results in \\d+ files$/.exec(document.querySelector(".search-summary")?.textContent ?? "");
       return shown !== null && Number(shown[1]) >= ${files * linesPerFile};`,
      120000,
    );

    assert.equal(
      await session.execute("return window.firstHitsWhileSearching"),
      true,
      "the first hits were listed before the whole answer was in",
    );

    const drawn = () =>
      session.execute(
        "return document.querySelectorAll('.search-results button').length",
      );
    assert.ok((await drawn()) < 500, `rows drawn: ${await drawn()}`);
    const firstFile = await session.execute(
      "return document.querySelector('.search-file-header')?.title",
    );
    await session.execute(`
      const list = document.querySelector(".search-results");
      list.scrollTop = list.scrollHeight;
      list.dispatchEvent(new Event("scroll"));
    `);
    // The end of the list is drawn in view, and the first file no longer is.
    await session.waitFor(
      `const list = document.querySelector(".search-results");
       const rows = list.querySelectorAll("button");
       if (rows.length === 0) return false;
       const view = list.getBoundingClientRect();
       const lastRow = rows[rows.length - 1].getBoundingClientRect();
       return list.scrollTop > 0 && list.scrollTop + list.clientHeight >= list.scrollHeight - 2 &&
         lastRow.bottom <= view.bottom + 1 && lastRow.bottom >= view.bottom - 30 &&
         ![...document.querySelectorAll(".search-file-header")].some((h) => h.title === ${JSON.stringify(firstFile)});`,
      10000,
    );
    assert.ok(
      (await drawn()) < 500,
      `rows drawn after scrolling: ${await drawn()}`,
    );
  });
});
