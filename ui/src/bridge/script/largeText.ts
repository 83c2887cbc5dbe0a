// Long texts across the page scheme in slices, the page getting its turn between them: a
// 100 MB file's UTF-8 is made and read back a few megabytes at a time instead of in one go
// that would hold the page for a second.

// Waits for the page's turn when the work since the last one has run long enough.
export type Pause = () => Promise<void>;

// How much is encoded or decoded between two pauses.
export const sliceLength = 4 * 1024 * 1024;

const encoder = new TextEncoder();

// Where the slice of `text` from `start`, `length` long at most, ends: one further where it
// would cut a surrogate pair. The slice is asked for its last unit, not the text: a text the
// engine joined lazily from the parts it came in would be joined whole at once.
export function pairSafeEnd(text: string, start: number, length: number): number {
  const end = Math.min(text.length, start + length);
  const last = text.slice(start, end).charCodeAt(end - start - 1);
  return end < text.length && last >= 0xd800 && last <= 0xdbff ? end + 1 : end;
}

// The UTF-8 of `text`, as TextEncoder gives it (a lone surrogate as U+FFFD).
export async function encodeText(text: string, pause: Pause): Promise<Uint8Array> {
  let out = new Uint8Array(text.length + 16);
  let at = 0;
  for (let start = 0; start < text.length;) {
    const end = pairSafeEnd(text, start, sliceLength);
    let i = start;
    // Most of a source file or a log is ASCII, which is its own UTF-8.
    for (; i < end; i += 1) {
      const code = text.charCodeAt(i);
      if (code > 0x7f) {
        break;
      }
      out[at] = code;
      at += 1;
    }
    if (i < end) {
      const rest = text.slice(i, end);
      const needed = at + rest.length * 3 + (text.length - end);
      if (out.length < needed) {
        const grown = new Uint8Array(Math.max(out.length * 2, needed));
        grown.set(out.subarray(0, at));
        out = grown;
      }
      at += encoder.encodeInto(rest, out.subarray(at)).written;
    }
    start = end;
    if (start < text.length) {
      await pause();
    }
  }
  return out.subarray(0, at);
}

// The body of `response` as text (invalid UTF-8 as U+FFFD). A long body is gathered as it
// arrives, then decoded a slice at a time.
export async function readText(response: Response, pause: Pause): Promise<string> {
  const length = Number(response.headers.get("Content-Length") ?? NaN);
  if (!response.body || !(length >= sliceLength)) {
    return response.text();
  }
  let bytes = new Uint8Array(length);
  let size = 0;
  const read = readAhead(response.body.getReader());
  for (;;) {
    const { done, value } = await read();
    if (done) {
      break;
    }
    if (size + value.length > bytes.length) {
      const grown = new Uint8Array(Math.max(bytes.length * 2, size + value.length));
      grown.set(bytes.subarray(0, size));
      bytes = grown;
    }
    bytes.set(value, size);
    size += value.length;
  }
  return decodeInSlices(bytes.subarray(0, size), pause);
}

// `bytes` decoded as UTF-8, a slice at a time.
export async function decodeInSlices(bytes: Uint8Array, pause: Pause): Promise<string> {
  const decoder = new TextDecoder();
  const texts: string[] = [];
  for (let start = 0; start < bytes.length;) {
    const end = sliceEnd(bytes, start);
    texts.push(decoder.decode(bytes.subarray(start, end)));
    start = end;
    if (start < bytes.length) {
      await pause();
    }
  }
  return texts.length === 1 ? texts[0] : texts.join("");
}

// Where the slice from `start` ends: after an ASCII byte, where the decoder starts afresh
// whatever came before, or in text without one nearby at a character's first byte.
function sliceEnd(bytes: Uint8Array, start: number): number {
  const end = Math.min(bytes.length, start + sliceLength);
  if (end === bytes.length) {
    return end;
  }
  const nearest = Math.max(start + 1, end - 64 * 1024);
  for (let cut = end; cut > nearest; cut -= 1) {
    if (bytes[cut - 1] < 0x80) {
      return cut;
    }
  }
  let cut = end;
  while (cut > end - 3 && (bytes[cut] & 0xc0) === 0x80) {
    cut -= 1;
  }
  return cut;
}

// A pause that gives the page its turn once the slices since the last one have run for a few
// milliseconds.
export function pausesForPage(
  setTimer: (run: () => void, ms: number) => void,
  now: () => number = () => performance.now(),
): Pause {
  let since = now();
  return async () => {
    if (now() - since < 8) {
      return;
    }
    await new Promise<void>((resolve) => setTimer(resolve, 0));
    since = now();
  };
}

// How much of an array answer is gathered before its first elements are handed out, and
// before each later batch: the first hits show at once, the rest in parses of a few tens of
// milliseconds, each short enough that the page keeps answering between them.
export const firstBatchLength = 64 * 1024;
export const batchLength = 512 * 1024;

// The last place in `text` where one element of a compact JSON array of objects ends and the
// next begins: "},{" and a quote that opens a key. Within a string a quote is escaped, so
// "},{\"" there ends the string, and what follows a string's end is never a key's first
// letter; a key whose first letter could follow a string's end is not taken as a start.
function lastElementEnd(text: string): number {
  for (let at = text.lastIndexOf('},{"'); at >= 0; at = text.lastIndexOf('},{"', at - 1)) {
    if (at + 4 < text.length && !",:]} \t\r\n".includes(text[at + 4])) {
      return at + 1;
    }
    if (at === 0) {
      break;
    }
  }
  return -1;
}

// The elements of `text`, the inside of a JSON array, or null when it does not parse.
function elementsOf(text: string): unknown[] | null {
  try {
    return JSON.parse(`[${text}]`) as unknown[];
  } catch {
    return null;
  }
}

// A body written while its answer was made ends, when the answer failed instead, with a zero
// byte and the failure as JSON: no JSON text holds one. Gives the JSON text before it, or
// throws the failure.
export function beforeFailure(text: string): string {
  const at = text.indexOf("\u0000");
  if (at >= 0) {
    throw JSON.parse(text.slice(at + 1)) as unknown;
  }
  return text;
}

// The JSON array that is the body of `response`, its elements handed to `onItems` a batch at
// a time as the body arrives, the page getting its turn between batches; gives the whole
// array. A body that is not an array of objects is read whole and given without a batch. A
// failure at the body's end (see beforeFailure) rejects with it, whatever was handed out.
// Stops reading once `signal` is aborted and rejects with its reason.
export async function readArrayInParts(
  response: Response,
  pause: Pause,
  onItems: (items: unknown[]) => void,
  signal?: AbortSignal,
): Promise<unknown> {
  if (!response.body) {
    return JSON.parse(await response.text()) as unknown;
  }
  const reader = response.body.getReader();
  const read = readAhead(reader);
  const decoder = new TextDecoder();
  const all: unknown[] = [];
  // What has arrived and is not yet handed out, past the array's "[" once `inArray`.
  let pending = "";
  let inArray = false;
  let whole = false;
  let wanted = firstBatchLength;
  const hand = (items: unknown[]) => {
    for (const item of items) {
      all.push(item);
    }
    if (items.length > 0) {
      onItems(items);
    }
  };
  const stop = () => {
    reader.cancel().catch(() => {});
  };
  signal?.addEventListener("abort", stop, { once: true });
  // Hands out what has gathered once there is enough of it, and gives whether it did.
  const handGathered = () => {
    if (!inArray || pending.length < wanted) {
      return false;
    }
    const end = lastElementEnd(pending);
    const items = end < 0 ? null : elementsOf(pending.slice(0, end));
    if (items === null) {
      wanted = pending.length * 2;
      return false;
    }
    pending = pending.slice(end + 1);
    wanted = batchLength;
    hand(items);
    return true;
  };
  try {
    for (;;) {
      const { done, value } = await read();
      if (signal?.aborted) {
        throw signal.reason;
      }
      if (done) {
        pending = beforeFailure(pending + decoder.decode());
        if (!inArray) {
          return JSON.parse(pending) as unknown;
        }
        // The rest ends with the array's "]".
        hand(JSON.parse(`[${pending}`) as unknown[]);
        return all;
      }
      // A piece that gathered while the page was busy is taken a batch at a time, so that no
      // one step decodes or parses more than a batch.
      for (let start = 0; start < value.length; start += batchLength) {
        pending += decoder.decode(value.subarray(start, start + batchLength), { stream: true });
        if (!inArray && !whole && pending.length >= 2) {
          inArray = pending.startsWith("[{");
          whole = !inArray;
          pending = inArray ? pending.slice(1) : pending;
        }
        if (handGathered()) {
          await pause();
          if (signal?.aborted) {
            throw signal.reason;
          }
        }
      }
    }
  } finally {
    signal?.removeEventListener("abort", stop);
  }
}

// Reads `reader` ahead of its consumer, one read always waiting: the engine then hands each
// piece over as it comes, where without a waiting read it gathers what came meanwhile into
// one piece, copying hundreds of MB at once. Gives the results in order.
function readAhead(
  reader: ReadableStreamDefaultReader<Uint8Array>,
): () => Promise<ReadableStreamReadResult<Uint8Array>> {
  const arrived: Promise<ReadableStreamReadResult<Uint8Array>>[] = [];
  const readNext = () => {
    const next = reader.read();
    arrived.push(next);
    next.then(
      (result) => {
        if (!result.done) {
          readNext();
        }
      },
      () => {},
    );
  };
  readNext();
  return () => arrived.shift() ?? Promise.resolve({ done: true, value: undefined });
}
