import type { Monaco } from "@monaco-editor/react";
import { describe, expect, it, vi } from "vitest";

import { defineEditorThemes } from "./editorThemes";

describe("defineEditorThemes", () => {
  it("defines both themes on their base with the surface colour behind text, gutter and minimap", () => {
    const defineTheme = vi.fn();
    defineEditorThemes({ editor: { defineTheme } } as unknown as Monaco);
    const surface = (colour: string) => ({
      "editor.background": colour,
      "editorGutter.background": colour,
      "minimap.background": colour,
    });
    expect(defineTheme.mock.calls).toEqual([
      ["halbor-dark", { base: "vs-dark", inherit: true, rules: [], colors: surface("#0b0d11") }],
      ["halbor-light", { base: "vs", inherit: true, rules: [], colors: surface("#f3f5f8") }],
    ]);
  });
});
