import type { Monaco } from "@monaco-editor/react";
import { PieceTreeTextBufferBuilder } from "monaco-editor/esm/vs/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder.js";
import { describe, expect, it, vi } from "vitest";

import { createModelInSlices, releaseEditor } from "./monacoRuntime";

vi.unmock("./monacoRuntime");

// The JSON language's settings as its worker manager sees them: each setting stops the worker.
const json = vi.hoisted(() => {
  const state = { workerRunning: true, diagnosticsOptions: { validate: true } };
  return {
    state,
    jsonDefaults: {
      get diagnosticsOptions() {
        return state.diagnosticsOptions;
      },
      setDiagnosticsOptions(options: { validate: boolean }) {
        state.diagnosticsOptions = options;
        state.workerRunning = false;
      },
    },
  };
});
vi.mock("./monacoBundle", async () => ({
  jsonDefaults: json.jsonDefaults,
  TextBufferBuilder: (
    await import("monaco-editor/esm/vs/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder.js")
  ).PieceTreeTextBufferBuilder,
}));

describe("releaseEditor", () => {
  it("disposes every model left, shown or not, and stops the JSON worker with its settings kept", async () => {
    const models = [
      "inmemory://tab/lib%2Fmain.dart",
      "inmemory://tab/pubspec.json",
      "inmemory://model/1",
    ].map((uri) => ({ uri, isAttachedToEditor: () => uri.endsWith("json"), dispose: vi.fn() }));
    const live = new Set(models);
    for (const model of models) {
      model.dispose.mockImplementation(() => live.delete(model));
    }
    const monaco = { editor: { getModels: () => [...live] } } as unknown as Monaco;
    await releaseEditor(monaco);
    expect(live.size).toBe(0);
    expect(json.state.workerRunning).toBe(false);
    expect(json.state.diagnosticsOptions).toEqual({ validate: true });
  });
});

describe("createModelInSlices", () => {
  // The editor's text buffer as the model would get it, and the chunks its builder was fed.
  async function build(parts: string[]) {
    const chunks: string[] = [];
    const original = PieceTreeTextBufferBuilder.prototype.acceptChunk;
    const accept = vi
      .spyOn(PieceTreeTextBufferBuilder.prototype, "acceptChunk")
      .mockImplementation(function (this: PieceTreeTextBufferBuilder, chunk: string) {
        chunks.push(chunk);
        original.call(this, chunk);
      });
    let factory: unknown = null;
    const monaco = {
      Uri: { parse: (uri: string) => uri },
      editor: { getModel: () => null, createModel: (value: unknown) => (factory = value) },
    } as unknown as Monaco;
    const made = await createModelInSlices(monaco, parts, "inmemory://tab/big.log", () => false);
    accept.mockRestore();
    const buffer = (
      factory as { create(eol: number): { textBuffer: { getLinesContent(): string[] } } }
    ).create(1).textBuffer;
    return { made, chunks, lines: buffer.getLinesContent() };
  }

  it("makes the text of its parts, line ends and letters across their edges kept, each chunk within one part", async () => {
    const long = "I/flutter (4711): frame rendered\n".repeat(40_000);
    const parts = ["first line\r", `\nsecond 🦋 line\n${long}`, "\r\nlast é"];
    const { made, chunks, lines } = await build(parts);
    expect(made).toBe(true);
    expect(lines).toEqual(parts.join("").split(/\r\n|\r|\n/));
    // Fed a part at a time: no chunk is made of two parts, which would mean joining them.
    expect(chunks.join("")).toBe(parts.join(""));
    let part = 0;
    let offset = 0;
    for (const chunk of chunks) {
      if (offset === parts[part].length) {
        part += 1;
        offset = 0;
      }
      expect(parts[part].startsWith(chunk, offset)).toBe(true);
      offset += chunk.length;
    }
    expect(chunks.length).toBeGreaterThan(parts.length);
  });
});
