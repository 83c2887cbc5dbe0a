// The editor preferences: the one record the page keeps between runs, in the web view's local
// storage, which every window of the program shares.

export type EditorTheme = "dark" | "light";

export interface EditorPreferences {
  editorFontSize: number;
  wordWrap: boolean;
  editorTheme: EditorTheme;
  showMinimap: boolean;
  showLineNumbers: boolean;
  tabSize: number;
}

export const editorPreferencesKey = "halbor-studio.editor-preferences";

export const defaultEditorPreferences: Readonly<EditorPreferences> = Object.freeze({
  editorFontSize: 13,
  wordWrap: true,
  editorTheme: "dark",
  showMinimap: true,
  showLineNumbers: true,
  tabSize: 2,
});

interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface FieldRange {
  min: number;
  max: number;
  // Whole numbers only (a tab size).
  whole?: boolean;
}

export const fontSizeRange: FieldRange = { min: 10, max: 24 };
export const tabSizeRange: FieldRange = { min: 2, max: 8, whole: true };

function numberIn(value: unknown, { min, max }: FieldRange, fallback: number): number {
  return typeof value === "number" && value >= min && value <= max ? value : fallback;
}

function booleanOr(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

// Takes each field by itself: a field that is missing, of the wrong type or out of range gets
// its default and leaves the others as stored.
export function parseEditorPreferences(text: string): EditorPreferences {
  const stored: unknown = JSON.parse(text);
  if (typeof stored !== "object" || stored === null) {
    return { ...defaultEditorPreferences };
  }
  const fields = stored as Record<string, unknown>;
  const defaults = defaultEditorPreferences;
  return {
    editorFontSize: numberIn(fields.editorFontSize, fontSizeRange, defaults.editorFontSize),
    wordWrap: booleanOr(fields.wordWrap, defaults.wordWrap),
    editorTheme: fields.editorTheme === "light" ? "light" : "dark",
    showMinimap: booleanOr(fields.showMinimap, defaults.showMinimap),
    showLineNumbers: booleanOr(fields.showLineNumbers, defaults.showLineNumbers),
    tabSize: numberIn(fields.tabSize, tabSizeRange, defaults.tabSize),
  };
}

export function loadEditorPreferences(
  store: KeyValueStore | null = browserStorage(),
): EditorPreferences {
  try {
    const text = store?.getItem(editorPreferencesKey) ?? null;
    return text === null ? { ...defaultEditorPreferences } : parseEditorPreferences(text);
  } catch {
    return { ...defaultEditorPreferences };
  }
}

// Writes the whole record, fields in their fixed order; a failing write is ignored and the
// preferences then hold for the running page only.
export function saveEditorPreferences(
  preferences: EditorPreferences,
  store: KeyValueStore | null = browserStorage(),
): void {
  const record: EditorPreferences = {
    editorFontSize: preferences.editorFontSize,
    wordWrap: preferences.wordWrap,
    editorTheme: preferences.editorTheme,
    showMinimap: preferences.showMinimap,
    showLineNumbers: preferences.showLineNumbers,
    tabSize: preferences.tabSize,
  };
  try {
    store?.setItem(editorPreferencesKey, JSON.stringify(record));
  } catch {
    // Storage full or refused: keep going with the page's copy.
  }
}

// A settings field's text as the value it names, or null while it names none in range (an
// empty field, "1" on the way to "16", "30").
export function fieldValue(text: string, range: FieldRange): number | null {
  if (text.trim() === "") {
    return null;
  }
  const number = Number(text);
  if (!Number.isFinite(number) || number < range.min || number > range.max) {
    return null;
  }
  return range.whole && !Number.isInteger(number) ? null : number;
}

function browserStorage(): KeyValueStore | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}
