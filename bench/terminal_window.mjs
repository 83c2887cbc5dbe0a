// Terminal throughput in the real window: `cat` of a large file in the page's terminal until
// xterm.js has rendered its last line, while a second terminal echoes keystrokes.
//
//   node bench/terminal_window.mjs BINARY MEGABYTES ROUNDS
//
// Prints one JSON line per round: bytes, milliseconds to the rendered last line, the echo
// round trips of the second terminal during the flood, and the page's longest stall.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";

import { Driver } from "../e2e/webdriver.mjs";

const [binary, megabytes = "32", rounds = "3"] = process.argv.slice(2);
const folder = mkdtempSync(join(tmpdir(), "halbor-bench-terminal-"));
const file = join(folder, "flood.txt");
const marker = "HALBOR-LAST-LINE";
const line = "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ the quick brown fox\n";
const body = line.repeat(Math.ceil((Number(megabytes) * 1048576) / line.length));
writeFileSync(file, `${body}${marker}\n`);
const bytes = body.length + marker.length + 1;


const driver = await Driver.start();
const session = await driver.session(binary);
const click = async (selector) => {
  const found = await session.command("POST", "/element", { using: "css selector", value: selector });
  // A W3C element reference is an object with one member, the element id.
  const [id] = Object.values(found);
  await session.command("POST", `/element/${id}/click`, {});
};

try {
  await session.timeouts({ script: 600000 });
  await session.command("POST", "/window/rect", { width: 1200, height: 800 });
  await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
  await session.execute(
    "location.href = location.origin + '/?projectPath=' + encodeURIComponent(arguments[0]);",
    [folder],
  );
  await delay(300);
  await session.waitFor(
    "return location.search.includes('projectPath') && !!document.querySelector('.xterm-rows')",
    20000,
  );
  await click(".terminal-header-actions [aria-label='New Terminal']");
  await delay(1000);
  // Back to the first terminal, which shows the flood; the second one echoes in the background.
  await click(".terminal-session-button");
  await delay(1000);

  for (let round = 0; round < Number(rounds); round += 1) {
    const result = await session.executeAsync(
      `const [file, marker, done] = arguments;
       const body = [...document.querySelectorAll('.terminal-body')]
         .find((element) => element.getAttribute('aria-hidden') === 'false');
       const rows = body.querySelector('.xterm-rows');
       let longestStall = 0;
       let last = performance.now();
       const ticker = setInterval(() => {
         const now = performance.now();
         longestStall = Math.max(longestStall, now - last);
         last = now;
       }, 5);
       const echoes = [];
       let sentAt = null;
       let unlisten = () => {};
       window.__halbor.listen('terminal-output', ({ payload }) => {
         if (payload.terminal_id === 'terminal-2' && sentAt !== null && payload.data.includes(0x78)) {
           echoes.push(performance.now() - sentAt);
           sentAt = null;
         }
       }).then((stop) => (unlisten = stop));
       const typist = setInterval(() => {
         if (sentAt === null) {
           sentAt = performance.now();
           window.__halbor.invoke('write_terminal', { terminalId: 'terminal-2', data: 'x' });
         }
       }, 50);
       const start = performance.now();
       const observer = new MutationObserver(() => {
         if (!rows.textContent.includes(marker)) return;
         const ms = performance.now() - start;
         observer.disconnect();
         clearInterval(ticker);
         clearInterval(typist);
         unlisten();
         window.__halbor.invoke('write_terminal', { terminalId: 'terminal-2', data: '\\x15' });
         window.__halbor.invoke('write_terminal', { terminalId: 'terminal-1', data: 'clear\\r' });
         echoes.sort((a, b) => a - b);
         done({ ms, longestStall, echoes });
       });
       observer.observe(rows, { childList: true, subtree: true, characterData: true });
       window.__halbor.invoke('write_terminal', { terminalId: 'terminal-1', data: 'cat ' + file + '\\r' });`,
      [file, marker],
    );
    const { ms, longestStall, echoes } = result;
    const quantile = (q) => (echoes.length ? echoes[Math.floor(q * (echoes.length - 1))] : null);
    console.log(
      JSON.stringify({
        bytes,
        ms,
        echoes: echoes.length,
        echoMedianMs: quantile(0.5),
        echoMaxMs: quantile(1),
        longestStallMs: longestStall,
      }),
    );
    await delay(1000);
  }
} finally {
  await session.close();
  await driver.stop();
  rmSync(folder, { recursive: true, force: true });
}
