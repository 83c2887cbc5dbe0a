export type { EditorTab } from "./editorPaths";
export { EditorPanel } from "./EditorPanel";
export type { CodeEditorPreferences } from "./EditorPanel";
export { languageForPath } from "./languageForPath";
export { UnsavedChangesDialog } from "./UnsavedChangesDialog";
export { useEditorTabs } from "./useEditorTabs";
export type { EditorTabs } from "./useEditorTabs";
export type { CodeEditor } from "./useFileSaving";
export type { UnsavedChangesMode } from "./useTabClosing";
