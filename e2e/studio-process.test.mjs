// The studio as a process: what its answers leave in its memory, and what is left of it and
// of everything it started when it is asked to end by a signal.
import assert from "node:assert/strict";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { ended, stat, studioOf, webProcessesOf } from "./fixtures.mjs";
import { answerNativeDialog, launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const repository = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const fakeTools = join(repository, "tests/fixtures/tools");

const residentKiB = (pid) =>
  Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

async function waitUntil(predicate, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  while (!predicate()) {
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await delay(50);
  }
}

async function startStudio(env = process.env) {
  const { driver, session } = await launch(binary, { env, script: 300000 });
  return { driver, session, studio: studioOf(driver) };
}

describe("the studio's memory", () => {
  let driver;
  let session;
  let studio;
  let project;

  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    project = mkdtempSync(join(tmpdir(), "halbor-e2e-memory-"));
    writeFileSync(join(project, "big.txt"), "0123456789abcdef".repeat(64 * 1024));
    ({ driver, session, studio } = await startStudio());
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(project, { recursive: true, force: true });
  });

  // Reads the file `count` times from the page, in runs that each fit in a script's time.
  async function readMany(count) {
    let bytes = 0;
    for (let done = 0; done < count; done += 50) {
      const run = await session.executeAsync(
        `const [projectPath, count, done] = arguments;
         (async () => {
           let bytes = 0;
           for (let i = 0; i < count; i += 1) {
             const text = await window.__halbor.invoke("read_project_file", { projectPath, filePath: "big.txt" });
             bytes += text.length;
           }
           done({ bytes });
         })().catch((error) => done({ error: String(error) }));`,
        [project, Math.min(50, count - done)],
      );
      assert.equal(run.error, undefined);
      bytes += run.bytes;
    }
    return bytes;
  }

  it("keeps nothing of the answers it has handed to the page", async () => {
    // Until the allocator and the web view's caches have settled.
    assert.equal(await readMany(100), 100 * 1024 * 1024);
    const settled = residentKiB(studio);
    assert.equal(await readMany(400), 400 * 1024 * 1024);
    const grown = residentKiB(studio) - settled;
    // 400 MiB of answers went through; a few megabytes may be the allocator's noise.
    assert.ok(grown < 8 * 1024, `the studio grew by ${grown} KiB over 400 answers of 1 MiB`);
  });
});

describe("a signal to the studio", () => {
  let scratch;

  before(() => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    scratch = mkdtempSync(join(tmpdir(), "halbor-e2e-signal-"));
  });

  after(() => rmSync(scratch, { recursive: true, force: true }));

  for (const signal of ["SIGTERM", "SIGHUP", "SIGINT"]) {
    it(`${signal} ends the Flutter run, every terminal's jobs and the web processes`, async () => {
      const folder = join(scratch, signal);
      const project = join(folder, "app");
      mkdirSync(join(project, "lib"), { recursive: true });
      writeFileSync(join(project, "pubspec.yaml"), "name: app\n");
      const record = (name) => join(folder, name);
      const { driver, session, studio } = await startStudio({
        ...process.env,
        PATH: `${fakeTools}:${process.env.PATH}`,
        // A shell that reads no start-up files of the user's.
        SHELL: "/bin/sh",
        HALBOR_FAKE_RUN_RECORD: record("flutter"),
        HALBOR_FAKE_RUN_HELPER: record("flutter-helper"),
      });
      try {
        const started = await session.evaluate(`(async () => {
          const halbor = window.__halbor;
          await halbor.invoke("run_flutter_project", { projectPath: ${JSON.stringify(project)}, deviceId: "linux" });
          for (const id of ["sig-1", "sig-2"]) {
            await halbor.invoke("start_terminal", { terminalId: id, cwd: ${JSON.stringify(folder)}, rows: 24, cols: 80 });
          }
          // A job that ignores the hang-up and one started with nohup, each in a terminal.
          await halbor.invoke("write_terminal", { terminalId: "sig-1",
            data: "echo $$ > shell-1; sh -c 'trap \\"\\" HUP; while :; do sleep 1; done' & echo $! > trap-job\\n" });
          await halbor.invoke("write_terminal", { terminalId: "sig-2",
            data: "echo $$ > shell-2; nohup sleep 1000 > /dev/null 2>&1 & echo $! > nohup-job\\n" });
        })()`);
        assert.ok(started.ok, String(started.value));
        const names = ["flutter", "flutter-helper", "shell-1", "trap-job", "shell-2", "nohup-job"];
        await waitUntil(() => names.every((name) => existsSync(record(name))), "the recorded pids");
        await delay(200);
        const pids = names.map((name) => Number(readFileSync(record(name), "utf8").split("\n")[0]));
        const webProcesses = webProcessesOf(studio);
        assert.ok(webProcesses.length > 0, "the window has a web process");
        for (const pid of pids) assert.ok(!ended(pid), `process ${pid} runs before the signal`);

        // A page that no longer answers must not keep its web process alive either.
        await session.execute("setTimeout(() => { for (;;) {} }, 100); return true");
        await delay(400);
        process.kill(studio, signal);
        await waitUntil(() => ended(studio), "the studio to end");
        for (const pid of [...pids, ...webProcesses]) {
          await waitUntil(() => ended(pid), `process ${pid} (${stat(pid)?.name}) to end`, 5000);
        }
      } finally {
        await driver.stop();
      }
    });
  }
});

describe("a window whose web process dies", () => {
  let driver;
  let session;
  let studio;

  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    ({ driver, session, studio } = await startStudio({ ...process.env, SHELL: "/bin/sh" }));
  });

  after(async () => {
    await driver?.stop();
    // A driver whose session ended with its page leaves the studio running.
    if (studio && !ended(studio)) {
      process.kill(studio, "SIGTERM");
      await waitUntil(() => ended(studio), "the studio to end");
    }
  });

  it("stops its events, reloads its page and tells the user", async () => {
    // A terminal floods the window, which writes none of it: the window is far behind.
    const flooding = await session.evaluate(`(async () => {
      const halbor = window.__halbor;
      window.heard = 0;
      await halbor.listen("terminal-output", ({ payload }) => {
        window.heard += payload.data.length;
        return new Promise(() => {});
      });
      await halbor.invoke("start_terminal", { terminalId: "flood", cwd: null, rows: 24, cols: 80 });
      await halbor.invoke("write_terminal", { terminalId: "flood", data: "yes\\r" });
    })()`);
    assert.ok(flooding.ok, String(flooding.value));
    await session.waitFor("return window.heard > 1000000", 20000);
    const [dead] = webProcessesOf(studio);
    assert.ok(dead, "the window has a web process");
    process.kill(dead, "SIGKILL");

    await answerNativeDialog("Page stopped");

    // A new web process for the window's page; the studio runs on. (The driver ends its session
    // when the page it drives crashes, so the reloaded page is seen from outside.)
    await waitUntil(
      () => webProcessesOf(studio).some((pid) => pid !== dead),
      "a new web process for the window",
      30000,
    );
    await waitUntil(
      () => driver.log().includes("halbor: the page of window main stopped; reloading it"),
      "the studio's note of the reload",
    );
    await delay(1000);
    assert.ok(!ended(studio), "the studio runs on");
    assert.equal(webProcessesOf(studio).length, 1, "one web process, the new one");
  });
});
