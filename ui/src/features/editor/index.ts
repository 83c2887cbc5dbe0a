export type { EditorTab, EditorTabs } from "./useEditorTabs";
export { useEditorTabs } from "./useEditorTabs";
export { EditorPanel } from "./EditorPanel";
