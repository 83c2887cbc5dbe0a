import type { Monaco } from "@monaco-editor/react";
import { describe, expect, it, vi } from "vitest";

import { releaseEditor } from "./monacoRuntime";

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
vi.mock("./editorLayers", () => ({ loadEditorLayers: () => Promise.resolve() }));
vi.mock("./monacoBundle", () => ({ jsonDefaults: json.jsonDefaults }));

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
