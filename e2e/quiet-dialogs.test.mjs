// Dialogs that wait while the page is quiet: a user who ponders a Save As chooser and the
// messages of a window that does nothing else. WebKit lets go of the script engine that page
// calls are read in after ten seconds without one; the answers that come after it must not
// take the studio down.
import assert from "node:assert/strict";
import { mkdtempSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { appPubspec, ended, studioOf, waitShown, writeFiles } from "./fixtures.mjs";
import { answerNativeDialog, launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;

// Longer than WebKit's idle time, with room for a loaded machine's late timer.
const quiet = 13000;
// WebKit lets go of one engine a round while calls wait on it; a crash came in only some rounds.
const rounds = 8;

let driver;
let session;
let project;
let studio;

describe("dialogs answered after the page was quiet", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    project = realpathSync(mkdtempSync(join(tmpdir(), "halbor-e2e-quiet-")));
    writeFiles(project, {
      "pubspec.yaml": appPubspec("quiet_app"),
      "lib/main.dart":
        "import 'package:flutter/material.dart';\n\nvoid main() {\n  runApp(const Placeholder());\n}\n",
    });
    ({ driver, session } = await launch(binary, { script: 60000 }));
    studio = studioOf(driver);
    await session.openProject(project, { timeout: 30000 });
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    if (studio && !ended(studio)) process.kill(studio, "SIGTERM");
    if (project) rmSync(project, { recursive: true, force: true });
  });

  it("answers a Save As chooser and messages left up while nothing else crosses", async () => {
    for (let round = 0; round < rounds; round += 1) {
      const copy = join(project, `lib/copy_${round}.dart`);
      const titles = [1, 2, 3].map((n) => `Quiet message ${round}.${n}`);
      await session.execute(
        `const [titles, defaultPath] = arguments;
         const halbor = window.__halbor;
         const settle = (call) => call.then((value) => ({ value }), (error) => ({ error: String(error) }));
         window.__quiet = Promise.all([
           ...titles.map((title) => settle(halbor.dialog.message("Waiting for you.", { title }))),
           settle(halbor.dialog.save({ title: "Quiet save", defaultPath })),
         ]);
         return true;`,
        [titles, join(project, "lib/main.dart")],
      );
      for (const title of [...titles, "Quiet save"]) await waitShown(title);
      // Only the driver's own commands, which carry no page call, until WebKit has let go.
      await delay(quiet);
      assert.ok(!ended(studio), `the studio waits on its dialogs in round ${round}`);
      await answerNativeDialog("Quiet save", copy);
      for (const title of titles) await answerNativeDialog(title);
      const answers = await session.evaluate("window.__quiet");
      assert.equal(answers.ok, true, String(answers.value));
      assert.deepEqual(answers.value, [{ value: null }, { value: null }, { value: null }, { value: copy }]);

      // Calls after the answers, short and long, read in the engine WebKit made anew.
      const burst = await session.evaluate(`(async () => {
        const halbor = window.__halbor;
        const names = Array.from({ length: 300 }, (_, i) => "call " + i + " " + "y".repeat(i * 10));
        const texts = await Promise.all(names.map((name) => halbor.invoke("greet", { name })));
        return texts.filter((text, i) => text !== "Hello, " + names[i] + "! Welcome to Halbor Studio.").length;
      })()`);
      assert.deepEqual(burst, { ok: true, value: 0 }, `round ${round}`);
      const png = Buffer.from(await session.screenshot(), "base64");
      assert.equal(png.subarray(1, 4).toString(), "PNG");
      assert.ok(!ended(studio), `the studio runs after round ${round}`);
    }
  });
});
