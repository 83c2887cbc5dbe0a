import { loader } from "@monaco-editor/react";
import type { Monaco } from "@monaco-editor/react";

let loading: Promise<Monaco> | null = null;

// Loads the bundled editor core (a chunk of its own, so the page paints before it) and hands it
// to the React wrapper's loader, which then never fetches anything.
export function loadMonaco(): Promise<Monaco> {
  loading ??= import("./monacoBundle").then(({ monaco }) => {
    loader.config({ monaco });
    return monaco as unknown as Monaco;
  });
  return loading;
}
