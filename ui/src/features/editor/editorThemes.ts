import type { Monaco } from "@monaco-editor/react";

// The two themes of the code editor: the base look with the page's own surface colour behind
// the text, the gutter and the minimap.
function surfaceColours(background: string) {
  return {
    "editor.background": background,
    "editorGutter.background": background,
    "minimap.background": background,
  };
}

export function defineEditorThemes(monaco: Monaco): void {
  monaco.editor.defineTheme("halbor-dark", {
    base: "vs-dark",
    inherit: true,
    rules: [],
    colors: surfaceColours("#0b0d11"),
  });
  monaco.editor.defineTheme("halbor-light", {
    base: "vs",
    inherit: true,
    rules: [],
    colors: surfaceColours("#f3f5f8"),
  });
}

export function editorThemeName(editorTheme: string): string {
  return `halbor-${editorTheme}`;
}
