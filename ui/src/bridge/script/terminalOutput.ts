// A terminal's output on its way from the host to the page's listeners, and the
// acknowledgements that tell the host how much of it the page has taken in.
import flowControl from "./flowControl.json";

// Output reaches the listeners in slices of at most this many bytes, and acknowledgements go
// in steps of it: fine enough for the host to learn the page's pace.
export const acknowledgeStepBytes: number = flowControl.acknowledgeStepBytes;
// A remainder below a step goes once the terminal has been quiet this long, so the host sees
// the window caught up and forgets the pace of output that has ended.
export const quietAcknowledgeMs: number = flowControl.quietAcknowledgeMs;

// Uint8Array.fromBase64 where the engine has it.
const bytesFromBase64 = Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array };

export function decodeBase64(text: string): Uint8Array {
  if (typeof bytesFromBase64.fromBase64 === "function") {
    return bytesFromBase64.fromBase64(text);
  }
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

export interface OutputFlowOptions {
  // Tells the host that the page has taken in `bytes` more of the terminal's output.
  acknowledge(terminalId: string, bytes: number): void;
  setTimer(run: () => void, ms: number): void;
}

// Hands one slice to the listeners; gives the promises of those that take it in later.
export type Deliver = (data: Uint8Array) => PromiseLike<unknown>[];

export interface OutputFlow {
  // Hands `bytes` of the terminal to `deliver` slice by slice. A slice counts as taken in once
  // every promise its listeners returned has settled, so that a terminal flooding faster than
  // the page can write waits in the back end rather than piling up here.
  handOut(terminalId: string, bytes: Uint8Array, deliver: Deliver): void;
}

export function createOutputFlow(options: OutputFlowOptions): OutputFlow {
  const taken = new Map<string, number>();
  const waiting = new Set<string>();

  function sendRemainder(terminalId: string) {
    waiting.delete(terminalId);
    const rest = taken.get(terminalId) ?? 0;
    taken.delete(terminalId);
    if (rest > 0) {
      options.acknowledge(terminalId, rest);
    }
  }

  function tookIn(terminalId: string, bytes: number) {
    const total = (taken.get(terminalId) ?? 0) + bytes;
    if (total >= acknowledgeStepBytes) {
      taken.delete(terminalId);
      options.acknowledge(terminalId, total);
      return;
    }
    taken.set(terminalId, total);
    if (waiting.has(terminalId)) {
      return;
    }
    waiting.add(terminalId);
    options.setTimer(() => sendRemainder(terminalId), quietAcknowledgeMs);
  }

  return {
    handOut(terminalId, bytes, deliver) {
      let at = 0;
      do {
        const data = bytes.subarray(at, at + acknowledgeStepBytes);
        at += acknowledgeStepBytes;
        const held = deliver(data);
        if (held.length === 0) {
          tookIn(terminalId, data.length);
        } else {
          void Promise.allSettled(held).then(() => tookIn(terminalId, data.length));
        }
      } while (at < bytes.length);
    },
  };
}
