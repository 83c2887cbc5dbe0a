// What a running app prints, in the real window: the `logger` package's boxes, every line in
// its level's 256-colour escape, as `flutter run` passes them on from a Linux desktop app and
// from Android's log, show in the Output panel in their colours with no escape left as text.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { flutterApp, withFakeTools, writeFiles } from "./fixtures.mjs";
import { launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";

let driver;
let session;
let project;

// A Flutter app as `flutter create` lays it out for Linux and Android.
function createProject() {
  project = realpathSync(mkdtempSync(join(tmpdir(), "halbor-e2e-app-output-")));
  writeFiles(project, flutterApp("shop_app"));
}

// The Output panel's text, and each coloured run in it with the colour it is painted in.
const shownOutput = () =>
  session.execute(
    `const panel = document.querySelector('.terminal-output');
     return {
       text: panel?.textContent ?? '',
       colour: panel ? getComputedStyle(panel).color : null,
       runs: [...(panel?.querySelectorAll('span') ?? [])].map((span) => ({
         text: span.textContent,
         colour: getComputedStyle(span).color,
       })),
     }`,
  );

describe("an app's coloured log in the Output panel", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createProject();
    ({ driver, session } = await launch(binary, {
      env: withFakeTools({ HALBOR_FAKE_RUN_APP_LOG: "logger" }),
    }));
    await session.resize(1280, 800);
    await session.openProject(project, { until: "runnable", timeout: 30000 });
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  for (const [device, prefix] of [
    ["linux", "flutter: "],
    ["emulator-5554", "I/flutter ( 4242): "],
  ]) {
    it(`shows what the app logs on ${device} in its colours`, async () => {
      await session.click(`select[aria-label='Run target'] option[value='${device}']`);
      await session.waitFor(`return document.querySelector("select[aria-label='Run target']").value === '${device}'`);
      await session.click('[title="Run Flutter project"]');
      await session.waitForOutput(`${prefix}│ ⛔ Could not load the cart`);
      const shown = await shownOutput();
      await session.savePicture(join(output, `app-output-${device}.png`));

      for (const raw of ["\u001b", "␛[", "\\x1B[", "[38;5;", "[0m"]) {
        assert.ok(!shown.text.includes(raw), `no ${JSON.stringify(raw)} in the Output panel`);
      }
      // The tool's own prefix and the app's plain print stay in the panel's colour.
      assert.ok(shown.text.includes(`${prefix}Cart page opened\n`), shown.text);
      assert.ok(shown.text.includes(`${prefix}│ 💡 Loading the cart\n`), shown.text);
      const run = (text) => shown.runs.find((candidate) => candidate.text.includes(text));
      assert.equal(run("Cart page opened"), undefined);
      assert.equal(run(prefix), undefined);
      // The error's box in index 196, pure red; the info's in 12, the theme's blue.
      for (const line of ["│ SocketException: Failed host lookup", "│ #1   <asynchronous suspension>", "│ ⛔ Could not load the cart"]) {
        assert.equal(run(line)?.colour, "rgb(255, 0, 0)", `${line} in red`);
      }
      const info = run("│ 💡 Loading the cart")?.colour;
      assert.ok(info && info !== shown.colour && info !== "rgb(255, 0, 0)", `the info line in its colour: ${info}`);
      const borders = shown.runs.filter((candidate) => /^[┌└]─+$/.test(candidate.text)).map((border) => border.colour);
      assert.deepEqual(borders, [info, info, "rgb(255, 0, 0)", "rgb(255, 0, 0)"]);

      await session.click('[title="Stop Flutter project"]');
      await session.waitFor(
        "return !!document.querySelector('[title=\"Run Flutter project\"]:not([disabled])')",
        20000,
      );
    });
  }
});
