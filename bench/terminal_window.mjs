// Terminal throughput in the real window: `cat` of a large file in the page's terminal until
// xterm.js has rendered its last line, while a second terminal echoes keystrokes; then the
// peer, xterm.js alone in the same window fed the same bytes inside the page; then the window's
// own terminal fed those bytes inside the page, through the page's side of the event transport
// but without the back end, to tell the back end's share of the gap from the page's; then
// Ctrl-C after `yes` until the shell is back at its prompt.
//
//   node bench/terminal_window.mjs BINARY MEGABYTES ROUNDS
//
// Prints one JSON line per round: bytes, milliseconds to the rendered last line, the echo
// round trips of the second terminal during the flood, the page's longest stall, the peer's
// milliseconds for the same bytes, those of the window's terminal fed in the page, the Ctrl-C
// latency and the peak memory of the studio and
// its web processes during the flood.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as delay } from "node:timers/promises";

import { openStudioWindow, processTree } from "./studio_window.mjs";

const [binary, megabytes = "32", rounds = "3"] = process.argv.slice(2);
const folder = mkdtempSync(join(tmpdir(), "halbor-bench-terminal-"));
const file = join(folder, "flood.txt");
const marker = "HALBOR-LAST-LINE";
const line = "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ the quick brown fox\n";
const lines = Math.ceil((Number(megabytes) * 1048576) / line.length);
const body = line.repeat(lines);
writeFileSync(file, `${body}${marker}\n`);
const bytes = body.length + marker.length + 1;
const modules = join(dirname(fileURLToPath(import.meta.url)), "../ui/node_modules/@xterm");
const xtermSource = [
  readFileSync(join(modules, "xterm/lib/xterm.js"), "utf8"),
  readFileSync(join(modules, "addon-fit/lib/addon-fit.js"), "utf8"),
].join("\n;\n");

// Resident memory of a process tree, by kind: the studio and its web processes.

function residentMiB(root) {
  const totals = { studio: 0, web: 0 };
  for (const pid of processTree(root)) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      const mib = rss ? Number(rss[1]) / 1024 : 0;
      if (comm === "halbor-studio") totals.studio += mib;
      else if (comm.startsWith("WebKitWebProces")) totals.web += mib;
    } catch {
      // gone meanwhile
    }
  }
  return totals;
}

// The highest resident memory seen while `work` runs.
async function peakMemory(root, work) {
  const peak = { studio: 0, web: 0 };
  const sample = () => {
    const now = residentMiB(root);
    peak.studio = Math.max(peak.studio, now.studio);
    peak.web = Math.max(peak.web, now.web);
  };
  sample();
  const timer = setInterval(sample, 100);
  try {
    return { result: await work(), peak };
  } finally {
    clearInterval(timer);
    sample();
  }
}

// Under the HTTP client's own limit on a request (300 s), so a round that never ends fails as a
// script timeout.
const { driver, session } = await openStudioWindow(binary, { width: 1200, height: 800, script: 240000 });

// In the page: the terminal the panel shows.
const shownTerminal = `[...document.querySelectorAll('.terminal-body')]
    .find((element) => element.getAttribute('aria-hidden') === 'false')`;

// The window's own terminal: cat the file until the last line shows.
const windowRound = `const [file, marker, flooding, echoing, done] = arguments;
  const body = ${shownTerminal};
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
    if (payload.terminal_id === echoing && sentAt !== null && payload.data.includes(0x78)) {
      echoes.push(performance.now() - sentAt);
      sentAt = null;
    }
  }).then((stop) => (unlisten = stop));
  const typist = setInterval(() => {
    if (sentAt === null) {
      sentAt = performance.now();
      window.__halbor.invoke('write_terminal', { terminalId: echoing, data: 'x' });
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
    window.__halbor.invoke('write_terminal', { terminalId: echoing, data: '\\x15' });
    window.__halbor.invoke('write_terminal', { terminalId: flooding, data: 'clear\\r' });
    echoes.sort((a, b) => a - b);
    done({ ms, longestStall, echoes });
  });
  observer.observe(rows, { childList: true, subtree: true, characterData: true });
  window.__halbor.invoke('write_terminal', { terminalId: flooding, data: 'cat ' + file + '\\r' });`;

// The peer: xterm.js alone, with the page's settings and renderer, laid over the window's
// terminal at its size, fed the bytes that cat writes to the terminal (its newlines as CR LF).
// The page's policy refuses eval, so xterm.js comes in as part of the script the driver runs.
const peerRound = `if (typeof globalThis.Terminal !== 'function') {
  ${xtermSource}
  }
  const [line, lines, marker, done] = arguments;
  const visible = ${shownTerminal};
  const box = visible.querySelector('.xterm').getBoundingClientRect();
  const host = document.createElement('div');
  Object.assign(host.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px',
    width: box.width + 'px', height: box.height + 'px', zIndex: 10000, background: '#000' });
  document.body.appendChild(host);
  const terminal = new globalThis.Terminal({
    fontFamily: "'Cascadia Code', 'Cascadia Mono', Consolas, monospace", fontSize: 12,
    lineHeight: 1.2, cursorStyle: 'block', cursorBlink: true, scrollback: 5000,
    allowProposedApi: true });
  const fit = new globalThis.FitAddon.FitAddon();
  terminal.loadAddon(fit);
  terminal.open(host);
  fit.fit();
  const text = new TextEncoder().encode(line.replace('\\n', '\\r\\n').repeat(lines) + marker + '\\r\\n');
  const rows = host.querySelector('.xterm-rows');
  const start = performance.now();
  const observer = new MutationObserver(() => {
    if (!rows.textContent.includes(marker)) return;
    const ms = performance.now() - start;
    observer.disconnect();
    terminal.dispose();
    host.remove();
    done({ ms, bytes: text.length });
  });
  observer.observe(rows, { childList: true, subtree: true, characterData: true });
  // In the pieces that the page's terminal hands to xterm.js.
  for (let at = 0; at < text.length; at += 32768) terminal.write(text.subarray(at, at + 32768));`;

// The window's terminal fed inside the page: the bytes that cat writes, handed to the page's
// own output path in the pieces the back end joins reads into.
const pageRound = `const [line, lines, marker, flooding, done] = arguments;
  const visible = ${shownTerminal};
  const rows = visible.querySelector('.xterm-rows');
  const text = line.replace('\\n', '\\r\\n').repeat(lines) + marker + '\\r\\n';
  const start = performance.now();
  const observer = new MutationObserver(() => {
    if (!rows.textContent.includes(marker)) return;
    const ms = performance.now() - start;
    observer.disconnect();
    window.__halbor.invoke('write_terminal', { terminalId: flooding, data: 'clear\\r' });
    done({ ms, bytes: text.length });
  });
  observer.observe(rows, { childList: true, subtree: true, characterData: true });
  for (let at = 0; at < text.length; at += 65536) {
    window.__halbor.emitOutputText('terminal-output', flooding, text.slice(at, at + 65536));
  }`;

// Ctrl-C while yes floods the terminal, until the shell has run the next command line.
const interruptRound = `const [flooding, done] = arguments;
  const visible = ${shownTerminal};
  const rows = visible.querySelector('.xterm-rows');
  const write = (data) => window.__halbor.invoke('write_terminal', { terminalId: flooding, data });
  write('yes\\r');
  setTimeout(async () => {
    const start = performance.now();
    await write('\\x03');
    await write('echo HALBOR-$((6*7))-PROMPT\\r');
    const check = () => {
      if (rows.textContent.includes('HALBOR-42-PROMPT')) {
        const ms = performance.now() - start;
        write('clear\\r');
        done({ ms });
      } else {
        setTimeout(check, 2);
      }
    };
    check();
  }, 2000);`;

try {
  await session.execute(
    "location.href = location.origin + '/?projectPath=' + encodeURIComponent(arguments[0]);",
    [folder],
  );
  await delay(300);
  await session.waitFor(
    "return location.search.includes('projectPath') && !!document.querySelector('.xterm-rows')",
    20000,
  );
  // Session ids carry the window's key: its first terminal floods, the second one echoes.
  const windowKey = await session.execute(
    "return sessionStorage.getItem('halbor-studio.window-key')",
  );
  const [flooding, echoing] = [1, 2].map((number) => `terminal-${windowKey}-${number}`);
  await session.click(".terminal-header-actions [aria-label='New Terminal']");
  await delay(1000);
  // Back to the first terminal, which shows the flood; the second one echoes in the background.
  await session.click(".terminal-session-button");
  await delay(1000);

  for (let round = 0; round < Number(rounds); round += 1) {
    const { result, peak } = await peakMemory(driver.child.pid, () =>
      session.executeAsync(windowRound, [file, marker, flooding, echoing]),
    );
    const { ms, longestStall, echoes } = result;
    await delay(1000);
    const peer = await session.executeAsync(peerRound, [line, lines, marker]);
    await delay(500);
    const page = await session.executeAsync(pageRound, [line, lines, marker, flooding]);
    await delay(1000);
    const interrupt = await session.executeAsync(interruptRound, [flooding]);
    await delay(1000);
    const quantile = (q) => (echoes.length ? echoes[Math.floor(q * (echoes.length - 1))] : null);
    console.log(
      JSON.stringify({
        bytes,
        ms,
        echoes: echoes.length,
        echoMedianMs: quantile(0.5),
        echoMaxMs: quantile(1),
        longestStallMs: longestStall,
        peerBytes: peer.bytes,
        peerMs: peer.ms,
        pageBytes: page.bytes,
        pageMs: page.ms,
        interruptMs: interrupt.ms,
        peakStudioMiB: peak.studio,
        peakWebMiB: peak.web,
      }),
    );
  }
} finally {
  await session.close();
  await driver.stop();
  rmSync(folder, { recursive: true, force: true });
}
