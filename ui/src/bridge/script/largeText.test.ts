import { describe, expect, it } from "vitest";

import {
  batchLength,
  decodeInSlices,
  encodeText,
  firstBatchLength,
  readArrayInParts,
  readText,
  sliceLength,
} from "./largeText";

const noPause = () => Promise.resolve();

// Texts that put each kind of character across a slice's end: a line of a log, letters of
// two, three and four UTF-8 bytes, a NUL and a lone surrogate, which TextEncoder writes as
// U+FFFD.
const cases: { name: string; text: string }[] = [
  { name: "ASCII", text: "I/flutter (13296): frame rendered in 16 ms\n".repeat(200_000) },
  { name: "two-byte letters at the end", text: `${"x".repeat(sliceLength - 1)}é${"y".repeat(10)}` },
  { name: "a pair across the end", text: `${"x".repeat(sliceLength - 1)}🦋 done\u0000` },
  { name: "three-byte letters only", text: "語".repeat(sliceLength / 2 + 7) },
  { name: "a lone surrogate", text: `${"a".repeat(sliceLength + 3)}\ud800b\udc00` },
  { name: "empty", text: "" },
];

describe("long texts in slices", () => {
  it.each(cases)("encodes $name as TextEncoder does", async ({ text }) => {
    const encoded = await encodeText(text, noPause);
    const expected = new TextEncoder().encode(text);
    expect(encoded.length).toBe(expected.length);
    expect(encoded.every((byte, index) => byte === expected[index])).toBe(true);
  });

  it.each(cases)("decodes $name as TextDecoder does", async ({ text }) => {
    const bytes = new TextEncoder().encode(text);
    expect((await decodeInSlices(bytes, noPause)) === new TextDecoder().decode(bytes)).toBe(true);
  });

  it("decodes invalid bytes around a slice's end as one decoding of the whole would", async () => {
    const bytes = new Uint8Array(sliceLength * 2 + 5).fill(0x80);
    bytes.set([0xf0, 0x9f, 0xa6, 0x8b], sliceLength - 2);
    bytes.set([0xe8, 0xaa], sliceLength * 2 - 1);
    expect((await decodeInSlices(bytes, noPause)) === new TextDecoder().decode(bytes)).toBe(true);
  });

  it("reads a long body in the pieces it comes in, and a short one at once", async () => {
    const text = `${"é".repeat(sliceLength)}\n${"ok ".repeat(1000)}`;
    const bytes = new TextEncoder().encode(text);
    const pieces = [bytes.subarray(0, 5), bytes.subarray(5, 8193), bytes.subarray(8193)];
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        pieces.forEach((piece) => controller.enqueue(piece));
        controller.close();
      },
    });
    // The length the host gives may be short of the body; the text is all of it.
    const long = new Response(body, { headers: { "Content-Length": String(sliceLength) } });
    expect((await readText(long, noPause)) === text).toBe(true);
    const short = new Response('"Hello, Ada!"', { headers: { "Content-Length": "13" } });
    await expect(readText(short, noPause)).resolves.toBe('"Hello, Ada!"');
  });
});

// A search answer as the back end writes it: compact, one record per line that matched.
function hit(index: number, lineText: string) {
  const file = `lib/src/widgets/widget_${Math.floor(index / 40)}.dart`;
  return {
    file_path: `/home/ada/apps/shop/${file}`,
    relative_path: file,
    line_number: (index % 40) + 1,
    line_text: lineText,
    match_count: 1 + (index % 3),
  };
}

// A body that arrives in pieces of `size` bytes; `holdAfter` bytes in, it waits for `release`.
function streamed(bytes: Uint8Array, size: number, holdAfter = Infinity) {
  let release = () => {};
  const held = new Promise<void>((resolve) => {
    release = resolve;
  });
  let at = 0;
  const body = new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (at >= holdAfter) {
        await held;
      }
      if (at >= bytes.length) {
        controller.close();
        return;
      }
      controller.enqueue(bytes.subarray(at, at + size));
      at += size;
    },
  });
  return { response: new Response(body), release };
}

const encoded = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));

describe("an array answer in batches", () => {
  // Line texts that look like the place between two records, or split a letter across pieces.
  const tricky = [
    'final a = {"k": 1},{"file_path": 2};',
    "ends like a record },{",
    '},{"relative_path":"x"}',
    'Grüße, 語, 🦋 and \\ " quotes',
    "",
  ];
  const answers: { name: string; value: unknown[]; piece: number }[] = [
    { name: "one small record", value: [hit(0, "void main() {}")], piece: 7 },
    {
      name: "records with texts like their joins",
      value: Array.from({ length: 30_000 }, (_, i) => hit(i, tricky[i % tricky.length])),
      piece: 65_537,
    },
    {
      name: "records that came as one piece",
      value: Array.from({ length: 30_000 }, (_, i) => hit(i, `  final label${i} = 'Größe';`)),
      piece: 1 << 30,
    },
    {
      name: "long lines of multi-byte letters",
      value: Array.from({ length: 3_000 }, (_, i) => hit(i, "ß語🦋".repeat(300 + (i % 7)))),
      piece: 4_099,
    },
  ];

  it.each(answers)("hands out $name in order and gives the whole", async ({ value, piece }) => {
    const batches: unknown[][] = [];
    const { response } = streamed(encoded(value), piece);
    const whole = await readArrayInParts(response, noPause, (items) => batches.push(items));
    expect(whole).toEqual(value);
    expect(batches.flat()).toEqual(value);
    const size = encoded(value).length;
    expect(batches.length).toBeGreaterThanOrEqual(size > firstBatchLength + batchLength ? 3 : 1);
  });

  it("hands out the first records before the rest of the body has come", async () => {
    const value = Array.from({ length: 20_000 }, (_, i) => hit(i, `line ${i}`));
    const { response, release } = streamed(encoded(value), 16_384, firstBatchLength * 2);
    const first = new Promise<unknown[]>((resolve) => {
      void readArrayInParts(response, noPause, resolve);
    });
    const items = await first;
    expect(items.length).toBeGreaterThan(0);
    expect(items).toEqual(value.slice(0, items.length));
    release();
  });

  it.each([
    { name: "an empty array", body: "[]" },
    { name: "an array of numbers", body: "[1,2,3]" },
    { name: "an object", body: '{"path":"lib/main.dart"}' },
    { name: "a string", body: '"[{"' },
  ])("gives $name whole with no batch", async ({ body }) => {
    const batches: unknown[][] = [];
    const bytes = new TextEncoder().encode(body);
    const whole = await readArrayInParts(streamed(bytes, 1).response, noPause, (items) =>
      batches.push(items),
    );
    expect(whole).toEqual(JSON.parse(body));
    expect(batches).toEqual([]);
  });

  it("stops reading once aborted and hands out nothing more", async () => {
    const value = Array.from({ length: 20_000 }, (_, i) => hit(i, `line ${i}`));
    const { response, release } = streamed(encoded(value), 16_384, firstBatchLength * 2);
    const controller = new AbortController();
    const batches: unknown[][] = [];
    const reading = readArrayInParts(
      response,
      noPause,
      (items) => {
        batches.push(items);
        controller.abort();
      },
      controller.signal,
    );
    await expect(reading).rejects.toThrow();
    release();
    expect(batches.length).toBe(1);
  });
});
