import { useCallback, useEffect, useMemo, useState } from "react";

import type { EditorPreferences, EditorTheme } from "./editorPreferences";
import { loadEditorPreferences, saveEditorPreferences } from "./editorPreferences";

export interface EditorPreferenceSetters {
  setEditorFontSize: (value: number) => void;
  setWordWrap: (value: boolean) => void;
  setEditorTheme: (value: EditorTheme) => void;
  setShowMinimap: (value: boolean) => void;
  setShowLineNumbers: (value: boolean) => void;
  setTabSize: (value: number) => void;
}

// Reads the preferences once when the page starts and writes the whole record back at start and
// after every change.
export function useEditorPreferences(): [EditorPreferences, EditorPreferenceSetters] {
  const [editorPreferences, setEditorPreferences] = useState(() => loadEditorPreferences());

  useEffect(() => {
    saveEditorPreferences(editorPreferences);
  }, [editorPreferences]);

  const setField = useCallback(
    <K extends keyof EditorPreferences>(key: K, value: EditorPreferences[K]) =>
      setEditorPreferences((current) => ({ ...current, [key]: value })),
    [],
  );

  const setters = useMemo<EditorPreferenceSetters>(
    () => ({
      setEditorFontSize: (value) => setField("editorFontSize", value),
      setWordWrap: (value) => setField("wordWrap", value),
      setEditorTheme: (value) => setField("editorTheme", value),
      setShowMinimap: (value) => setField("showMinimap", value),
      setShowLineNumbers: (value) => setField("showLineNumbers", value),
      setTabSize: (value) => setField("tabSize", value),
    }),
    [setField],
  );

  return [editorPreferences, setters];
}
