import { loader } from "@monaco-editor/react";
import type { Monaco } from "@monaco-editor/react";

import { loadEditorLayers } from "./editorLayers";
import type * as Bundle from "./monacoBundle";

let loading: Promise<typeof Bundle> | null = null;

function loadBundle() {
  loading ??= loadEditorLayers().then(() => import("./monacoBundle"));
  return loading;
}

// Loads the bundled editor core (chunks of its own, so the page paints before them) and hands it
// to the React wrapper's loader, which then never fetches anything.
export function loadMonaco(): Promise<Monaco> {
  return loadBundle().then(({ monaco }) => {
    loader.config({ monaco });
    return monaco as unknown as Monaco;
  });
}

// Lets go of what the editor holds once no tab is open: any model left, upon which the
// editor's own worker stops, and the JSON worker, which would otherwise run on for minutes
// after its last use. A tab opened later starts what it needs afresh.
export async function releaseEditor(monaco: Monaco): Promise<void> {
  for (const model of monaco.editor.getModels()) {
    model.dispose();
  }
  const { jsonDefaults } = await loadBundle();
  // The JSON worker stops whenever its settings are set; the next JSON model starts another.
  jsonDefaults.setDiagnosticsOptions(jsonDefaults.diagnosticsOptions);
}

// Text handed to the editor's line splitter at a time, between which the page runs other work.
const sliceLength = 1 << 20;

// Makes the plain-text model at `uri` of a large text a slice at a time, the page getting its
// turn between slices: the editor otherwise splits a 100 MB text into its lines in one go,
// which holds the page for seconds. Gives false, making nothing, once `cancelled` says so.
export async function createModelInSlices(
  monaco: Monaco,
  text: string,
  uri: string,
  cancelled: () => boolean,
): Promise<boolean> {
  const { TextBufferBuilder } = await loadBundle();
  const builder = new TextBufferBuilder();
  let from = 0;
  while (from < text.length) {
    let to = Math.min(from + sliceLength, text.length);
    let slice = text.slice(from, to);
    // A slice never ends between the halves of a surrogate pair. The slice is asked, not the
    // text: a text joined lazily from the parts it came in would be joined whole at once.
    const last = slice.charCodeAt(slice.length - 1);
    if (to < text.length && last >= 0xd800 && last <= 0xdbff) {
      to += 1;
      slice = text.slice(from, to);
    }
    builder.acceptChunk(slice);
    from = to;
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
    if (cancelled()) {
      return false;
    }
  }
  if (monaco.editor.getModel(monaco.Uri.parse(uri)) === null) {
    // The editor takes a built text where it takes a string.
    monaco.editor.createModel(
      builder.finish() as unknown as string,
      "plaintext",
      monaco.Uri.parse(uri),
    );
  }
  return true;
}
