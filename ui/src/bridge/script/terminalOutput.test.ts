import { describe, expect, it } from "vitest";

import {
  acknowledgeStepBytes,
  createOutputFlow,
  decodeBase64,
  quietAcknowledgeMs,
} from "./terminalOutput";

// The flow with its acknowledgements recorded and its timers run by hand.
function recordedFlow() {
  const acknowledged: [string, number][] = [];
  const timers: { run: () => void; ms: number }[] = [];
  const flow = createOutputFlow({
    acknowledge: (terminalId, bytes) => acknowledged.push([terminalId, bytes]),
    setTimer: (run, ms) => timers.push({ run, ms }),
  });
  const runTimers = () => timers.splice(0).forEach((timer) => timer.run());
  return { flow, acknowledged, timers, runTimers };
}

const bytes = (count: number, fill = 0x61) => new Uint8Array(count).fill(fill);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("terminal output flow", () => {
  it("hands out slices of at most one step and acknowledges each whole step at once", () => {
    const { flow, acknowledged, timers } = recordedFlow();
    const slices: number[] = [];
    const flood = bytes(acknowledgeStepBytes * 2 + 100);
    flow.handOut("t1", flood, (data) => {
      slices.push(data.length);
      return [];
    });
    expect(slices).toEqual([acknowledgeStepBytes, acknowledgeStepBytes, 100]);
    expect(acknowledged).toEqual([
      ["t1", acknowledgeStepBytes],
      ["t1", acknowledgeStepBytes],
    ]);
    // The remainder goes once the terminal is quiet, after one timer.
    expect(timers.map((timer) => timer.ms)).toEqual([quietAcknowledgeMs]);
  });

  it("hands out empty output once, so listeners still hear of it", () => {
    const { flow, acknowledged } = recordedFlow();
    const slices: number[] = [];
    flow.handOut("t1", new Uint8Array(0), (data) => {
      slices.push(data.length);
      return [];
    });
    expect(slices).toEqual([0]);
    expect(acknowledged).toEqual([]);
  });

  it("gathers small pieces into one acknowledgement: a step, or the rest once quiet", () => {
    const { flow, acknowledged, timers, runTimers } = recordedFlow();
    const none = () => [];
    flow.handOut("t1", bytes(acknowledgeStepBytes - 10), none);
    flow.handOut("t2", bytes(5), none);
    flow.handOut("t1", bytes(30), none);
    expect(acknowledged).toEqual([["t1", acknowledgeStepBytes + 20]]);
    flow.handOut("t1", bytes(7), none);
    flow.handOut("t1", bytes(3), none);
    // One timer per terminal while a remainder waits, however many pieces come.
    expect(timers).toHaveLength(2);
    runTimers();
    expect(acknowledged).toEqual([
      ["t1", acknowledgeStepBytes + 20],
      ["t1", 10],
      ["t2", 5],
    ]);
    // Nothing is left to acknowledge, and a new quiet spell starts a new timer.
    runTimers();
    expect(acknowledged).toHaveLength(3);
    flow.handOut("t1", bytes(1), none);
    expect(timers).toHaveLength(1);
  });

  it("acknowledges a slice only once every listener's promise has settled", async () => {
    const { flow, acknowledged } = recordedFlow();
    let finishWrite: () => void = () => {};
    let failWrite: () => void = () => {};
    const write = new Promise<void>((resolve) => {
      finishWrite = resolve;
    });
    const failing = new Promise<void>((_resolve, reject) => {
      failWrite = () => reject(new Error("disposed"));
    });
    flow.handOut("t1", bytes(acknowledgeStepBytes), () => [write, failing]);
    await settle();
    expect(acknowledged).toEqual([]);
    finishWrite();
    await settle();
    expect(acknowledged).toEqual([]);
    // A listener that fails to write still lets the terminal go on.
    failWrite();
    await settle();
    expect(acknowledged).toEqual([["t1", acknowledgeStepBytes]]);
  });
});

describe("decodeBase64", () => {
  it.each([
    ["", []],
    ["aA==", [0x68]],
    ["aGk=", [0x68, 0x69]],
    ["AP+AG1swbQ==", [0x00, 0xff, 0x80, 0x1b, 0x5b, 0x30, 0x6d]],
  ])("decodes %j to its bytes", (text, expected) => {
    expect([...decodeBase64(text)]).toEqual(expected);
  });
});
