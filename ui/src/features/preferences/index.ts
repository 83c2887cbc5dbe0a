export type { EditorPreferences, EditorTheme } from "./editorPreferences";
export {
  defaultEditorPreferences,
  editorPreferencesKey,
  loadEditorPreferences,
  saveEditorPreferences,
} from "./editorPreferences";
export type { EditorPreferenceSetters } from "./useEditorPreferences";
export { useEditorPreferences } from "./useEditorPreferences";
export { SettingsPanel } from "./SettingsPanel";
