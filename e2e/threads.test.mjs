// Command bodies run on the command loop, never on the window's thread: a slow command
// leaves the window painting and answering window operations, and the next command waits
// for it.
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Driver } from "./webdriver.mjs";

let driver;
let session;
let tools;

describe("the command loop", () => {
  before(async () => {
    // A git that takes its time, so that git_status is a slow synchronous command.
    tools = mkdtempSync(join(tmpdir(), "halbor-e2e-tools-"));
    const git = join(tools, "git");
    writeFileSync(git, '#!/bin/sh\nsleep 1.5\nexec /usr/bin/git "$@"\n');
    chmodSync(git, 0o755);
    driver = await Driver.start({ ...process.env, PATH: `${tools}:${process.env.PATH}` });
    session = await driver.session(process.env.HALBOR_STUDIO_BINARY);
    await session.timeouts({ script: 20000 });
    await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(tools, { recursive: true, force: true });
  });

  it("keeps the window painting and answering while a slow command runs", async () => {
    const result = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const order = [];
      let running = true;
      let frames = 0;
      let framesWhileSlow = 0;
      const tick = () => { frames += 1; if (running) requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      const slow = window.__halbor.invoke("git_status", { projectPath: "/" }).finally(() => {
        order.push("git_status");
        framesWhileSlow = frames;
        running = false;
      });
      setTimeout(async () => {
        await window.__halbor.window.isMaximized();
        order.push("window operation");
        const next = window.__halbor.invoke("greet", { name: "next" }).then(() => order.push("greet"));
        await Promise.allSettled([slow, next]);
        done({ order, framesWhileSlow });
      }, 200);
    `);
    assert.deepEqual(result.order, ["window operation", "git_status", "greet"]);
    assert.ok(
      result.framesWhileSlow > 3,
      `frames painted while git ran: ${result.framesWhileSlow}`,
    );
  });
});
