import { describe, expect, it } from "vitest";

import { decodeInSlices, encodeText, readText, sliceLength } from "./largeText";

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
