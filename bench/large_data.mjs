// Real-sized data in the window, each case against the tool a user would otherwise run, on the
// same files in the same run (whole process against whole process where both are processes):
//
//   source control with 10,000 changes, rows painted       vs git status --porcelain
//   a folder of 50,000 entries opened, tree painted         vs ls -1
//   a 100 MB text file opened in the editor (once a small file has loaded the editor) vs cat
//   read_project_file of 100 MB, page call / halbor-invoke  vs cat
//   write_project_file of 100 MB, page call / halbor-invoke vs cp
//   the doctor on 50 MB of run output, window / invoke      vs wc -l
//   a search for a common word, last key to list shown      vs rg, and halbor-invoke
//   a search with 2,000,001 hits, first hits and whole list vs halbor-invoke, and rg
//   memory after 200 files opened and closed                vs idle with the project open
//   (then the same 200 again: whether what the engine kept is used again)
//
//   node bench/large_data.mjs BINARY INVOKE [CASE...]     (run through bench/large-data)
//
// The case "invoke" runs the halbor-invoke figures of file and doctor alone, without a window.
// With HALBOR_BENCH_EARLIER naming an earlier build's halbor-studio, the window cases of the
// file and doctor rows run on it too, in the same run, and print now against it.
//
// Prints one line per figure; the page's longest stall is the longest gap of a 5 ms timer in
// the page while the case runs.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";

import { pageReady } from "../e2e/webdriver.mjs";
import { openStudioWindow, processTree } from "./studio_window.mjs";

const [binary, invoke, ...chosen] = process.argv.slice(2);
const earlier = process.env.HALBOR_BENCH_EARLIER;
if (!binary || !invoke) throw new Error("usage: node bench/large_data.mjs BINARY INVOKE [CASE...]");
const scratch = mkdtempSync(join(tmpdir(), "halbor-bench-large-"));
const pubspec =
  "name: APP\ndescription: \"A new Flutter project.\"\npublish_to: 'none'\nversion: 1.0.0+1\n\n" +
  "environment:\n  sdk: ^3.5.3\n\ndependencies:\n  flutter:\n    sdk: flutter\n  cupertino_icons: ^1.0.8\n";

function flutterApp(name) {
  const root = join(scratch, name);
  mkdirSync(join(root, "lib"), { recursive: true });
  writeFileSync(join(root, "pubspec.yaml"), pubspec.replace("APP", name));
  writeFileSync(join(root, "lib", "main.dart"), "import 'package:flutter/material.dart';\n\nvoid main() => runApp(const MaterialApp());\n");
  return root;
}

// Seconds of a whole process, its output thrown away.
function timed(command, args, options = {}) {
  const start = process.hrtime.bigint();
  const result = spawnSync(command, args, { stdio: ["pipe", "ignore", "pipe"], maxBuffer: 1 << 30, ...options });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.status !== 0 && !options.allowFailure) {
    throw new Error(`${command} ${args.join(" ").slice(0, 200)}: ${result.stderr?.toString().slice(0, 500)}`);
  }
  return seconds;
}
const shell = (script) => timed("sh", ["-c", script]);
// The best of three: the figure the machine allows.
const best = (run) => Math.min(run(), run(), run());

const s = (seconds) => `${seconds.toFixed(2)} s`;
const ratio = (ours, peer) => `${(ours / peer).toFixed(1)}x`;
function report(name, ours, peerName, peer, extra = "") {
  console.log(`${name.padEnd(58)} ${s(ours).padStart(9)}  ${peerName} ${s(peer)}  ratio ${ratio(ours, peer)}${extra ? `  ${extra}` : ""}`);
}

// Proportional memory of the studio and its web processes, MiB; with `field` "Pss_Anon", their
// anonymous pages only, which other programs mapping the same libraries do not change.
function pssMiB(root, field = "Pss") {
  let total = 0;
  for (const pid of processTree(root)) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (comm !== "halbor-studio" && !comm.startsWith("WebKit")) continue;
      const pss = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      total += pss ? Number(pss[1]) / 1024 : 0;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// The figure of pssMiB once it has stopped falling: sampled every 5 s until three samples in a
// row fall by less than 1 MiB each, for at most 3 minutes; gives the last and the seconds waited.
async function settledPss(root) {
  let last = pssMiB(root);
  let still = 0;
  let seconds = 0;
  while (still < 3 && seconds < 180) {
    await delay(5000);
    seconds += 5;
    const now = pssMiB(root);
    still = last - now < 1 ? still + 1 : 0;
    last = now;
  }
  return { mib: last, seconds };
}

// Threads of web workers (the editor's and its languages') in the web processes below `root`.
function workerThreads(root) {
  let count = 0;
  for (const pid of processTree(root)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        if (readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim() === "WebCore: Worker") count += 1;
      }
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

let driver;
let session;

async function openWindow(studio = binary) {
  ({ driver, session } = await openStudioWindow(studio, { width: 1400, height: 900, script: 280000 }));
}

// Runs `measure` (which opens and closes its window) on this build and, when given, on the
// earlier one; gives both figures. An earlier build that never finishes a case gives null.
async function nowAndEarlier(measure) {
  const now = await measure(binary, 280000);
  let before = null;
  if (earlier) {
    try {
      before = await measure(earlier, 90000);
    } catch (error) {
      console.log(`  earlier build: ${error.message.slice(0, 160)}`);
      await closeWindow();
    }
  }
  return { now, before };
}

// "now X s, earlier Y s, Zx" for a figure of both builds.
function againstEarlier(now, before) {
  if (!earlier) return "";
  if (before === null || before === undefined) return "earlier build: did not finish";
  return `earlier build ${s(before)}, now/earlier ${ratio(now, before)}`;
}

async function closeWindow() {
  await session?.close().catch(() => {});
  await driver?.stop();
  session = undefined;
  driver = undefined;
}

// Seconds from now until `predicate` (a function body run in the page) holds, polled.
async function until(predicate, timeout = 280000, start = process.hrtime.bigint()) {
  await session.waitFor(predicate, timeout);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

async function openProject(path, settled = true) {
  const start = process.hrtime.bigint();
  await session.command("POST", "/url", { url: `halbor://localhost/?projectPath=${encodeURIComponent(path)}` });
  await session.waitFor(pageReady, 280000);
  if (settled) {
    await session.waitFor(
      "return document.querySelector('.workspace-background-status')?.textContent === 'Workspace ready'",
      280000,
    );
  }
  return start;
}

// In the page: a 5 ms timer whose longest gap is the page's longest stall, and the time of
// each animation frame while a list scrolls.
const stallProbe = `
  window.__stall = { longest: 0, last: performance.now() };
  window.__stall.timer = setInterval(() => {
    const now = performance.now();
    window.__stall.longest = Math.max(window.__stall.longest, now - window.__stall.last);
    window.__stall.last = now;
  }, 5);`;
const stallTaken = `clearInterval(window.__stall.timer); return window.__stall.longest;`;

// Scrolls `list` by most of a screen a frame, 60 frames, and hands `done` the median and the
// longest frame in ms; `cleanUp` runs before the answer.
const timeScrolling = `
  const timeScrolling = (list, done, cleanUp = () => {}) => {
    const frames = [];
    let last = performance.now();
    let count = 0;
    const step = () => {
      const now = performance.now();
      frames.push(now - last);
      last = now;
      list.scrollTop += list.clientHeight * 0.8;
      if ((count += 1) < 60) requestAnimationFrame(step);
      else {
        cleanUp();
        frames.shift();
        frames.sort((a, b) => a - b);
        done({ median: frames[frames.length >> 1], worst: frames[frames.length - 1] });
      }
    };
    requestAnimationFrame(step);
  };`;

// The scroll of the list that holds `rowSelector`.
const scrollFrames = `${timeScrolling}
  const [rowSelector, done] = arguments;
  let list = document.querySelector(rowSelector);
  while (list && !(list.scrollHeight > list.clientHeight + 1 && getComputedStyle(list).overflowY !== 'visible')) {
    list = list.parentElement;
  }
  if (!list) { done({ error: 'no scrolled list' }); return; }
  timeScrolling(list, done);`;

// The peer of a list's scroll: a plain list of 3,000 rows of text, all in the page, laid over
// the list at its place and size and scrolled the same way, which gives what painting a
// scrolled view costs on this machine.
const plainScrollFrames = `${timeScrolling}
  const [rowSelector, done] = arguments;
  const rect = document.querySelector(rowSelector).parentElement.parentElement.getBoundingClientRect();
  const box = document.createElement('div');
  Object.assign(box.style, { position: 'fixed', left: rect.left + 'px', top: rect.top + 'px',
    width: rect.width + 'px', height: rect.height + 'px', overflow: 'auto', zIndex: 1000,
    background: 'var(--panel-bg, #1e1e1e)', font: '13px sans-serif' });
  for (let i = 0; i < 3000; i += 1) {
    const row = document.createElement('div');
    row.style.height = '30px';
    row.textContent = 'lib/l10n/messages_' + i + '.dart';
    box.appendChild(row);
  }
  document.body.appendChild(box);
  timeScrolling(box, done, () => box.remove());`;
const scrollText = (scroll, plain) =>
  `scroll ${scroll.median?.toFixed(0)} ms/frame, worst ${scroll.worst?.toFixed(0)}; a plain list ${plain.median?.toFixed(0)} ms/frame, worst ${plain.worst?.toFixed(0)}, ratio ${ratio(scroll.median, plain.median)}`;

// Two animation frames: what the last change showed has been painted.
const painted = `const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`;

const cases = {};

cases.git = async () => {
  const repo = flutterApp("shop_app");
  const git = (...args) => execFileSync("git", args, { cwd: repo, stdio: "ignore" });
  mkdirSync(join(repo, "lib", "l10n"), { recursive: true });
  for (let i = 0; i < 10000; i += 1) {
    writeFileSync(join(repo, "lib", "l10n", `messages_${String(i).padStart(5, "0")}.dart`), `// messages ${i}\nconst message${i} = 'Hello';\n`);
  }
  git("init", "-q", "-b", "main");
  git("add", ".");
  git("-c", "user.name=Ada", "-c", "user.email=ada@example.com", "commit", "-q", "-m", "Initial commit");
  for (let i = 0; i < 10000; i += 1) {
    writeFileSync(join(repo, "lib", "l10n", `messages_${String(i).padStart(5, "0")}.dart`), `// messages ${i}\nconst message${i} = 'Hello again';\n`);
  }
  const peer = best(() => timed("git", ["status", "--porcelain"], { cwd: repo }));
  const ours = best(() => timed(invoke, ["git_status", JSON.stringify({ projectPath: repo })]));
  report("git_status from halbor-invoke, 10,000 changes", ours, "git status --porcelain", peer);

  await openWindow();
  await openProject(repo);
  await session.execute(stallProbe);
  const start = process.hrtime.bigint();
  await session.click(".nav-item[aria-label='Git']");
  const seconds = await until(
    "return document.querySelectorAll('.git-change').length > 0 && document.body.textContent.includes('messages_')",
    280000,
    start,
  );
  await session.executeAsync(painted);
  const shown = Number(process.hrtime.bigint() - start) / 1e9;
  const stall = await session.execute(stallTaken);
  const rows = await session.execute("return document.querySelectorAll('.git-change').length");
  const scroll = await session.executeAsync(scrollFrames, [".git-change"]);
  const plain = await session.executeAsync(plainScrollFrames, [".git-change"]);
  report(
    "source control, 10,000 changes: rows painted",
    shown,
    "git status --porcelain",
    peer,
    `(rows in the page ${rows}; longest stall ${stall.toFixed(0)} ms; ${scrollText(scroll, plain)}; first row ${s(seconds)})`,
  );
  await closeWindow();
};

cases.tree = async () => {
  const root = flutterApp("icons_app");
  for (let i = 0; i < 50000; i += 1) writeFileSync(join(root, `icon_${String(i).padStart(5, "0")}.png`), "");
  const peer = best(() => timed("ls", ["-1", root]));
  const ours = best(() => timed(invoke, ["list_project_files", JSON.stringify({ path: root })]));
  report("list_project_files from halbor-invoke, 50,000 entries", ours, "ls -1", peer);

  await openWindow();
  const start = await openProject(root, false);
  await until("return !!document.querySelector(\".file-item[title$='icon_00000.png']\")", 280000, start);
  await session.executeAsync(painted);
  const shown = Number(process.hrtime.bigint() - start) / 1e9;
  const rows = await session.execute("return document.querySelectorAll('.file-item').length");
  const scroll = await session.executeAsync(scrollFrames, [".file-item"]);
  const plain = await session.executeAsync(plainScrollFrames, [".file-item"]);
  report(
    "open a folder of 50,000 entries: tree painted",
    shown,
    "ls -1",
    peer,
    `(rows in the page ${rows}; ${scrollText(scroll, plain)})`,
  );
  await closeWindow();
};

// 100 MB of log lines, as a long build log would be.
function largeText(bytes) {
  const line = "2026-12-17 03:20:16.123 I/flutter (13296): frame rendered in 16 ms, layout 3 ms, paint 2 ms\n";
  return line.repeat(Math.ceil(bytes / line.length));
}

// read_project_file and write_project_file of a 100 MB file from halbor-invoke, against cat
// and cp of the same file.
function fileFromInvoke() {
  const root = flutterApp("logs_app");
  const file = join(root, "build.log");
  writeFileSync(file, largeText(100 << 20));
  const copy = join(root, "copy.log");
  const cat = best(() => shell(`cat '${file}' > /dev/null`));
  const cp = best(() => timed("cp", [file, copy]));
  // A save is flushed to disk before it replaces the file; cp leaves the flush to the system.
  const cpFlushed = best(() => shell(`cp '${file}' '${copy}' && sync '${copy}'`));
  const read = best(() => timed(invoke, ["read_project_file", JSON.stringify({ projectPath: root, filePath: "build.log" })]));
  report("read_project_file 100 MB from halbor-invoke", read, "cat", cat);
  const callFile = join(scratch, "write-call.txt");
  writeFileSync(callFile, `write_project_file ${JSON.stringify({ projectPath: root, filePath: "copy.log", content: readFileSync(file, "utf8") })}\n`);
  const write = best(() => shell(`'${invoke}' - < '${callFile}'`));
  report("write_project_file 100 MB from halbor-invoke", write, "cp", cp, `(cp and sync of the copy ${s(cpFlushed)}, ratio ${ratio(write, cpFlushed)})`);
  rmSync(callFile);
  return { root, cat, cp };
}

cases.file = async () => {
  const { root, cat, cp } = fileFromInvoke();

  const inWindow = async (studio, timeout) => {
    await openWindow(studio);
    await openProject(root);
    const calls = await session.executeAsync(
      `const [root, done] = arguments;
      (async () => {
        let start = performance.now();
        const text = await window.__halbor.invoke('read_project_file', { projectPath: root, filePath: 'build.log' });
        const read = performance.now() - start;
        start = performance.now();
        await window.__halbor.invoke('write_project_file', { projectPath: root, filePath: 'copy.log', content: text });
        done({ read, write: performance.now() - start, length: text.length });
      })().catch((error) => done({ error: String(error) }));`,
      [root],
    );
    if (calls.error) throw new Error(calls.error);
    // The first file opened loads the editor's code; a small one takes that apart.
    await session.execute(stallProbe);
    const first = process.hrtime.bigint();
    await session.click(".file-item[title$='pubspec.yaml']");
    await until(
      "return [...document.querySelectorAll('.editor-container .view-line')].some((line) => line.textContent.includes('logs_app'))",
      timeout,
      first,
    );
    await session.executeAsync(painted);
    const editorLoaded = Number(process.hrtime.bigint() - first) / 1e9;
    const editorStall = await session.execute(stallTaken);
    await session.execute(stallProbe);
    const start = process.hrtime.bigint();
    await session.click(".file-item[title$='build.log']");
    let shown = null;
    try {
      await until(
        // The editor draws spaces as no-break spaces.
        "return [...document.querySelectorAll('.editor-container .view-line')].some((line) => line.textContent.replace(/\\u00a0/g, ' ').includes('frame rendered'))",
        timeout,
        start,
      );
      await session.executeAsync(painted);
      shown = Number(process.hrtime.bigint() - start) / 1e9;
    } catch {
      // the page never showed it
    }
    const stall = shown === null ? null : await session.execute(stallTaken);
    await closeWindow();
    return { read: calls.read / 1000, write: calls.write / 1000, shown, stall, editorLoaded, editorStall };
  };
  const { now, before } = await nowAndEarlier(inWindow);
  report("read_project_file 100 MB as a page call", now.read, "cat", cat, againstEarlier(now.read, before?.read));
  report("write_project_file 100 MB as a page call", now.write, "cp", cp, againstEarlier(now.write, before?.write));
  const stalls = (run) => (run?.stall == null ? "" : `longest stall ${run.stall.toFixed(0)} ms`);
  report(
    "open a small file first: the editor loaded",
    now.editorLoaded,
    "cat",
    cat,
    `(longest stall ${now.editorStall.toFixed(0)} ms${earlier ? `; ${againstEarlier(now.editorLoaded, before?.editorLoaded)}, its longest stall ${before?.editorStall.toFixed(0)} ms` : ""})`,
  );
  if (now.shown === null) {
    console.log("open a 100 MB text file: the first lines never showed");
  } else {
    report(
      "then a 100 MB text file: first lines shown",
      now.shown,
      "cat",
      cat,
      `(${stalls(now)}${earlier ? `; ${againstEarlier(now.shown, before?.shown)}${before?.stall != null ? `, its ${stalls(before)}` : ""}` : ""})`,
    );
  }
};

// A failed Android run: logcat and Gradle lines, one in sixteen an error line.
function failedRun(bytes) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i += 1) {
    let line;
    if (i % 16 === 0) {
      line = `../../.pub-cache/hosted/pub.dev/widgets-${i % 97}.0.0/lib/src/w${i}.dart:${i % 400}:7: Error: The getter 'bodyText${i % 3}' isn't defined for the class 'TextTheme'.`;
    } else if (i % 16 === 8) {
      line = `Exception: Gradle task assembleDebug failed with exit code ${i}`;
    } else {
      line = `D/FlutterGeolocator(13296): location update ${i} accuracy ${i % 100}`;
    }
    lines.push(line);
    size += line.length + 1;
  }
  return `${lines.join("\n")}\n`;
}

// The doctor on 50 MB of run output from halbor-invoke, the whole call from its arguments,
// against wc -l of the same output.
function doctorFromInvoke() {
  const root = flutterApp("run_app");
  const output = failedRun(50 << 20);
  writeFileSync(join(root, "run.log"), output);
  const peer = best(() => timed("wc", ["-l", join(root, "run.log")]));
  const callFile = join(scratch, "doctor-call.txt");
  writeFileSync(callFile, `analyze_project_doctor ${JSON.stringify({ projectPath: root, output })}\n`);
  const ours = best(() => shell(`'${invoke}' - < '${callFile}'`));
  report("doctor on 50 MB of run output from halbor-invoke", ours, "wc -l", peer);
  rmSync(callFile);
  return { root, peer };
}

cases.doctor = async () => {
  const { root, peer } = doctorFromInvoke();

  const inWindow = async (studio) => {
    await openWindow(studio);
    await openProject(root);
    const call = await session.executeAsync(
      `const [root, done] = arguments;
      (async () => {
        const output = await window.__halbor.invoke('read_project_file', { projectPath: root, filePath: 'run.log' });
        const start = performance.now();
        const report = await window.__halbor.invoke('analyze_project_doctor', { projectPath: root, output });
        done({ ms: performance.now() - start, issues: report.issues?.length });
      })().catch((error) => done({ error: String(error) }));`,
      [root],
    );
    await closeWindow();
    if (call.error) throw new Error(call.error);
    return call.ms / 1000;
  };
  const { now, before } = await nowAndEarlier(inWindow);
  report("doctor on 50 MB of run output, as a page call", now, "wc -l", peer, againstEarlier(now, before));
};

// A project of generated Dart sources, `lines` lines of `lineText` in each file, as the models
// a code generator writes.
function sourcesProject(name, files, lines, lineText, header = "// GENERATED CODE - DO NOT MODIFY BY HAND\n\n") {
  const root = flutterApp(name);
  for (let f = 0; f < files; f += 1) {
    const folder = join(root, "lib", "models", `group_${f % 20}`);
    mkdirSync(folder, { recursive: true });
    let text = header;
    for (let l = 0; l < lines; l += 1) text += lineText(f, l);
    writeFileSync(join(folder, `model_${f}.g.dart`), text);
  }
  return root;
}

// In the page: types `query` into the search box and gives the ms to the first hit row and to
// the summary's final count, and the longest stall.
const searchRound = `
  const [query, least, done] = arguments;
  const input = document.querySelector("input[aria-label='Search project']");
  let first = null;
  let longest = 0;
  let last = performance.now();
  const ticker = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 5);
  const start = performance.now();
  const check = () => {
    if (first === null && document.querySelector('.search-result-line')) first = performance.now() - start;
    const summary = document.querySelector('.search-summary')?.textContent ?? '';
    const shown = /^(\\d+) results? in \\d+ files?$/.exec(summary);
    if (shown && Number(shown[1]) >= least) {
      observer.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => {
        clearInterval(ticker);
        done({ first, whole: performance.now() - start, longest, summary });
      }));
    }
  };
  const observer = new MutationObserver(check);
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, query);
  input.dispatchEvent(new Event('input', { bubbles: true }));`;

// The panel's wait after the last key before it calls the search.
const searchWait = 250;

async function searchInWindow(root, query, least) {
  await openWindow();
  await openProject(root);
  await session.click(".nav-item[aria-label='Search']");
  await session.waitFor("return !!document.querySelector(\"input[aria-label='Search project']\")");
  const round = await session.executeAsync(searchRound, [query, least]);
  await delay(2000);
  return round;
}

const searchArgs = (root, query) =>
  JSON.stringify({ projectPath: root, query, caseSensitive: false, wholeWord: false, regex: false, filesToInclude: "", filesToExclude: "" });

cases.search = async () => {
  // 29,600 hits of "value" in 2,000 files.
  const root = sourcesProject("common_app", 2000, 60, (f, l) =>
    l % 4 === 0 ? `  final value${l} = ${f};\n` : `  final int count${l} = ${f + l};\n`,
  );
  const rg = best(() => timed("rg", ["-i", "-F", "--no-heading", "-n", "value", root]));
  const ours = best(() => timed(invoke, ["search_project", searchArgs(root, "value")]));
  report("search for a common word from halbor-invoke", ours, "rg", rg);
  const round = await searchInWindow(root, "value", 30000);
  report("search panel, common word: last key to list shown", round.whole / 1000, "rg", rg, `(${round.summary}; first hit ${(round.first / 1000).toFixed(2)} s; halbor-invoke ${s(ours)}, ratio ${ratio(round.whole / 1000, ours)}; longest stall ${round.longest.toFixed(0)} ms)`);
  await closeWindow();
};

cases.hits = async () => {
  // 2,000,000 lines holding one "a" each, and one more.
  const root = sourcesProject("huge_app", 1000, 2000, (f, l) => `  const a${l} = ${f};\n`, "");
  writeFileSync(join(root, "lib", "extra.dart"), "// a\n");
  const rg = best(() => timed("rg", ["-i", "-F", "--no-heading", "-n", "a", root]));
  const ours = best(() => timed(invoke, ["search_project", searchArgs(root, "a")]));
  report("search for \"a\" from halbor-invoke", ours, "rg", rg);
  const round = await searchInWindow(root, "a", 2000001);
  const web = pssMiB(driver.child.pid);
  report("search for \"a\", 2,000,001 hits: first hits in view", round.first / 1000, "halbor-invoke", ours, `(from the key; longest stall ${round.longest.toFixed(0)} ms)`);
  report("search for \"a\", 2,000,001 hits: first hits from the call", (round.first - searchWait) / 1000, "halbor-invoke", ours, `(the panel searches ${searchWait} ms after the last key)`);
  report("search for \"a\", 2,000,001 hits: whole list shown", round.whole / 1000, "halbor-invoke", ours, `(${round.summary}; studio and web processes after it ${web.toFixed(0)} MiB PSS)`);
  await closeWindow();
};

cases.memory = async () => {
  const root = flutterApp("tabs_app");
  const folder = join(root, "lib", "screens");
  mkdirSync(folder, { recursive: true });
  const names = [];
  for (let i = 0; i < 200; i += 1) {
    const name = `screen_${String(i).padStart(3, "0")}.dart`;
    names.push(name);
    let text = "import 'package:flutter/material.dart';\n\n";
    for (let w = 0; w < 40; w += 1) {
      text += `class Screen${i}Part${w} extends StatelessWidget {\n  const Screen${i}Part${w}({super.key});\n\n  @override\n  Widget build(BuildContext context) {\n    return const Text('screen ${i} part ${w}');\n  }\n}\n\n`;
    }
    writeFileSync(join(folder, name), text);
  }
  await openWindow();
  await openProject(root);
  await session.click(".file-item[title$='/lib']");
  await session.waitFor("return !!document.querySelector(\".file-item[title$='/screens']\")");
  await session.click(".file-item[title$='/screens']");
  await session.waitFor("return !!document.querySelector(\".file-item[title$='screen_000.dart']\")");
  await delay(5000);
  const idle = pssMiB(driver.child.pid);
  const idleAnon = pssMiB(driver.child.pid, "Pss_Anon");
  const openFile = async (name) => {
    // The tree draws only the rows in view: scroll until the row is there.
    await session.executeAsync(
      `const [name, done] = arguments;
      const find = () => document.querySelector(".file-item[title$='/" + name + "']");
      const list = document.querySelector('.file-rows') ?? document.querySelector('.file-list');
      const look = () => {
        const row = find();
        if (row) { row.scrollIntoView({ block: 'nearest' }); row.click(); done(true); return; }
        // From the end, on from the top: a row above the view is found too.
        const end = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
        list.scrollTop = end ? 0 : list.scrollTop + 200;
        requestAnimationFrame(look);
      };
      look();`,
      [name],
    );
    await session.waitFor(`return document.querySelector('.editor-tab.active')?.textContent.includes(${JSON.stringify(name)})`, 60000);
  };
  const closeAll = () =>
    session.executeAsync(
      `const done = arguments[0];
      const close = () => {
        const button = document.querySelector('.editor-tab-close');
        if (!button) { done(true); return; }
        button.click();
        setTimeout(close, 10);
      };
      close();`,
    );
  // One file first: what the editor's own code costs once loaded, apart from what tabs hold.
  await openFile(names[0]);
  await closeAll();
  const once = await settledPss(driver.child.pid);
  for (const name of names) await openFile(name);
  const open = pssMiB(driver.child.pid);
  const workersOpen = workerThreads(driver.child.pid);
  await closeAll();
  // Nothing here makes the engine collect: with the last tab closed the page disposes the
  // editor, its models and its workers, and what that let go of is collected on the engine's
  // own schedule, as a user would have it. The figure is taken once it has stopped falling.
  const closed = await settledPss(driver.child.pid);
  const workers = workerThreads(driver.child.pid);
  const closedAnon = pssMiB(driver.child.pid, "Pss_Anon");
  console.log(
    `${"memory after 200 files opened and all closed, idle".padEnd(58)} ${closed.mib.toFixed(0).padStart(6)} MiB  idle with the project open ${idle.toFixed(0)} MiB  ratio ${(closed.mib / idle).toFixed(2)}x  (200 files open ${open.toFixed(0)} MiB with ${workersOpen} web workers; settled ${closed.seconds} s after the last close, ${workers} web workers left)`,
  );
  console.log(
    `${"  the same, anonymous pages only".padEnd(58)} ${closedAnon.toFixed(0).padStart(6)} MiB  idle with the project open ${idleAnon.toFixed(0)} MiB  ratio ${(closedAnon / idleAnon).toFixed(2)}x`,
  );
  console.log(
    `${"  one file opened and closed first, idle".padEnd(58)} ${once.mib.toFixed(0).padStart(6)} MiB  ratio ${(once.mib / idle).toFixed(2)}x to idle; the 200 files after it ${(closed.mib / once.mib).toFixed(2)}x`,
  );
  // The same 200 again: what the engine kept after the first round is taken up again, or
  // memory grows by as much once more.
  for (const name of names) await openFile(name);
  await closeAll();
  const again = await settledPss(driver.child.pid);
  console.log(
    `${"  the same 200 files opened and closed again, idle".padEnd(58)} ${again.mib.toFixed(0).padStart(6)} MiB  ratio ${(again.mib / idle).toFixed(2)}x to idle; ${(again.mib - closed.mib).toFixed(0)} MiB more than after the first 200 (they added ${(closed.mib - once.mib).toFixed(0)} MiB)`,
  );
  await closeWindow();
};

// The back end's part of file and doctor alone, without a window; not run by default.
const backEndCases = {
  invoke: async () => {
    fileFromInvoke();
    doctorFromInvoke();
  },
};

try {
  const known = { ...cases, ...backEndCases };
  for (const name of chosen.length ? chosen : Object.keys(cases)) {
    if (!known[name]) throw new Error(`no case ${name}: ${Object.keys(known).join(", ")}`);
    try {
      await known[name]();
    } catch (error) {
      console.log(`${name}: failed: ${error.message}`);
      await closeWindow();
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
