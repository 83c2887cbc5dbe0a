// The editor core's layers, lowest first, each a chunk of its own (see the page's build
// settings). A module of each, imported in turn, has the engine evaluate one layer at a time,
// the page getting its turn between them: the whole core at once held the page ~400 ms.
const layers = [
  () => import("monaco-editor/esm/vs/base/common/lifecycle.js"),
  () => import("monaco-editor/esm/vs/platform/instantiation/common/instantiation.js"),
  () => import("monaco-editor/esm/vs/editor/common/core/range.js"),
  () => import("monaco-editor/esm/vs/editor/browser/editorExtensions.js"),
  () => import("monaco-editor/esm/vs/editor/contrib/find/browser/findController.js"),
];

export async function loadEditorLayers(): Promise<void> {
  for (const layer of layers) {
    await layer();
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
  }
}
