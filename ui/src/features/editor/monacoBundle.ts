// The code editor core, bundled into the page's own files with its workers, so the editor
// works offline and runs no downloaded code. Only the languages the tabs use are included.
import "monaco-editor/esm/vs/editor/edcore.main.js";
import "monaco-editor/esm/vs/basic-languages/dart/dart.contribution.js";
import "monaco-editor/esm/vs/basic-languages/markdown/markdown.contribution.js";
import "monaco-editor/esm/vs/basic-languages/xml/xml.contribution.js";
import "monaco-editor/esm/vs/basic-languages/yaml/yaml.contribution.js";
import type { json } from "monaco-editor";
import * as monaco from "monaco-editor/esm/vs/editor/editor.api.js";
import EditorWorker from "monaco-editor/esm/vs/editor/editor.worker.js?worker";
import JsonWorker from "monaco-editor/esm/vs/language/json/json.worker.js?worker";
import * as jsonContribution from "monaco-editor/esm/vs/language/json/monaco.contribution.js";

interface MonacoEnvironmentHost {
  MonacoEnvironment?: { getWorker(workerId: string, label: string): Worker };
}

(globalThis as MonacoEnvironmentHost).MonacoEnvironment = {
  getWorker: (_workerId, label) => (label === "json" ? new JsonWorker() : new EditorWorker()),
};

// The JSON language's settings, which its module's own types leave out.
export const { jsonDefaults } = jsonContribution as unknown as typeof json;

export { monaco };
// The editor's own splitter of a text into lines, fed a slice at a time for a large text.
export { PieceTreeTextBufferBuilder as TextBufferBuilder } from "monaco-editor/esm/vs/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder.js";
