// The benches' window of the studio, and the processes under it: the benches weigh the studio
// and its web processes by walking /proc down from the WebDriver process that launched them.
import { readdirSync, readFileSync } from "node:fs";

import { Driver, pageReady } from "../e2e/webdriver.mjs";

// A driver and one window of `binary`, sized, whose page is up. `script` is how long a page
// script may run, in milliseconds.
export async function openStudioWindow(binary, { width, height, script }) {
  const driver = await Driver.start();
  try {
    const session = await driver.session(binary);
    await session.timeouts({ script });
    await session.command("POST", "/window/rect", { width, height });
    await session.waitFor(pageReady, 60000);
    return { driver, session };
  } catch (error) {
    await driver.stop();
    throw error;
  }
}

// Every process below `root`: its children, theirs, and so on.
export function processTree(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const all = [];
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      all.push(child);
      walk(child);
    }
  };
  walk(root);
  return all;
}
