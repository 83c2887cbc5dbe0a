// Start-up to the first painted frame of the page, against the same window loading an
// empty page: each run starts the real binary and waits for its "first-paint" line.
// Run through bench/host (it builds the binary and provides the X display).
import { spawn } from "node:child_process";

const binary = process.env.HALBOR_STUDIO_BINARY;
if (!binary) throw new Error("HALBOR_STUDIO_BINARY names the binary to measure");
const runs = Number(process.env.HALBOR_BENCH_RUNS ?? 15);

function startToPaint(probe) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn(binary, [`--paint-probe=${probe}`], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    let painted = null;
    let output = "";
    child.stdout.on("data", (chunk) => {
      output += chunk;
      if (painted === null && output.includes("first-paint")) {
        painted = Number(process.hrtime.bigint() - start) / 1e6;
      }
    });
    const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      if (painted === null) reject(new Error(`no first paint (exit ${code})`));
      else resolve(painted);
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const page = [];
const empty = [];
await startToPaint("page");
await startToPaint("empty");
for (let i = 0; i < runs; i += 1) {
  page.push(await startToPaint("page"));
  empty.push(await startToPaint("empty"));
}
console.log(`start-up to first paint, median of ${runs} runs each`);
console.log(`the page                 ${median(page).toFixed(1)} ms`);
console.log(`an empty page, same window ${median(empty).toFixed(1)} ms`);
console.log(`ratio page / empty page: ${(median(page) / median(empty)).toFixed(2)}x`);
