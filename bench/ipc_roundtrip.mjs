// Round trip of a page call (page -> greet on the command loop -> page) against a bare echo
// through the same web view's message channel, in the same window and run.
// Run through bench/host (it builds the binary and provides the X display).
import { Driver } from "../e2e/webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
if (!binary) throw new Error("HALBOR_STUDIO_BINARY names the binary to measure");
const calls = Number(process.env.HALBOR_BENCH_CALLS ?? 1000);

// The page's clock ticks in whole milliseconds, so calls are timed in runs of ten: each
// sample is the mean round trip of ten calls in a row.
const pageBench = `
  const [calls, done] = arguments;
  const greet = () => window.__halbor.invoke("greet", { name: "bench" });
  const echo = () => window.webkit.messageHandlers.halborEcho.postMessage({ name: "bench" });
  // A framework call goes the same way but is answered on the main thread: the difference
  // to greet is the command loop's share.
  const frame = () => window.__halbor.invoke("plugin:window|is_decorated");
  const timings = { greet: [], echo: [], frame: [] };
  const run = 10;
  (async () => {
    for (let i = 0; i < 200; i += 1) { await greet(); await echo(); await frame(); }
    // Interleaved, so that both see the same machine.
    for (let sample = 0; sample < calls / run; sample += 1) {
      for (const [name, call] of [["greet", greet], ["echo", echo], ["frame", frame]]) {
        const start = performance.now();
        for (let i = 0; i < run; i += 1) await call();
        timings[name].push((performance.now() - start) / run);
      }
    }
    done({ timings });
  })().catch((error) => done({ error: String(error) }));
`;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => `${value.toFixed(3)} ms`;

const driver = await Driver.start();
try {
  const session = await driver.session(binary);
  await session.timeouts({ script: 300000 });
  await session.waitFor("return document.readyState === 'complete' && !!window.__halbor");
  const result = await session.executeAsync(pageBench, [calls]);
  if (result.error) throw new Error(result.error);
  const { greet, echo, frame } = result.timings;
  const row = (name, values) =>
    `${name.padEnd(28)} median ${ms(quantile(values, 0.5))}  p99 ${ms(quantile(values, 0.99))}`;
  const ratio = (q) => (quantile(greet, q) / quantile(echo, q)).toFixed(2);
  console.log(`ipc round trip, ${calls} calls each, timed in runs of 10`);
  console.log(row("page call greet", greet));
  console.log(row("bare echo (message channel)", echo));
  console.log(row("framework call (main thread)", frame));
  console.log(`ratio page call / bare echo: median ${ratio(0.5)}x  p99 ${ratio(0.99)}x`);
  await session.close();
} finally {
  await driver.stop();
}
