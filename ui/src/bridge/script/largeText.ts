// Long texts across the page scheme in slices, the page getting its turn between them: a
// 100 MB file's UTF-8 is made and read back a few megabytes at a time instead of in one go
// that would hold the page for a second.

// Waits for the page's turn when the work since the last one has run long enough.
export type Pause = () => Promise<void>;

// How much is encoded or decoded between two pauses.
export const sliceLength = 4 * 1024 * 1024;

const encoder = new TextEncoder();

// The UTF-8 of `text`, as TextEncoder gives it (a lone surrogate as U+FFFD).
export async function encodeText(text: string, pause: Pause): Promise<Uint8Array> {
  let out = new Uint8Array(text.length + 16);
  let at = 0;
  for (let start = 0; start < text.length;) {
    let end = Math.min(text.length, start + sliceLength);
    // A surrogate pair stays in one slice.
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) {
      end += 1;
    }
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
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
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
