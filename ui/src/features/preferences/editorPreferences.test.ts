import { describe, expect, it } from "vitest";

import {
  defaultEditorPreferences,
  editorPreferencesKey,
  fieldValue,
  fontSizeRange,
  loadEditorPreferences,
  saveEditorPreferences,
  tabSizeRange,
} from "./editorPreferences";

function memoryStore(initial?: string) {
  const items = new Map<string, string>();
  if (initial !== undefined) {
    items.set(editorPreferencesKey, initial);
  }
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

describe("loadEditorPreferences", () => {
  it.each([
    ["no entry", undefined, {}],
    ["text that is not JSON", "{not json", {}],
    ["a JSON value that is no record", "42", {}],
    ["font size 30", '{"editorFontSize":30}', {}],
    ["font size 9.5", '{"editorFontSize":9.5}', {}],
    ["font size as text", '{"editorFontSize":"14"}', {}],
    [
      "font size 24 and tab size 8",
      '{"editorFontSize":24,"tabSize":8}',
      { editorFontSize: 24, tabSize: 8 },
    ],
    ["tab size 1", '{"tabSize":1}', {}],
    ["theme light", '{"editorTheme":"light"}', { editorTheme: "light" }],
    ["theme Light", '{"editorTheme":"Light"}', {}],
    ["wrap as a number", '{"wordWrap":0,"showMinimap":false}', { showMinimap: false }],
    [
      "a complete record",
      '{"editorFontSize":15,"wordWrap":false,"editorTheme":"light","showMinimap":false,"showLineNumbers":false,"tabSize":4}',
      {
        editorFontSize: 15,
        wordWrap: false,
        editorTheme: "light",
        showMinimap: false,
        showLineNumbers: false,
        tabSize: 4,
      },
    ],
  ])("%s", (_name, stored, expected) => {
    expect(loadEditorPreferences(memoryStore(stored))).toEqual({
      ...defaultEditorPreferences,
      ...expected,
    });
  });

  it("falls back to the defaults when the storage cannot be read", () => {
    const store = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {},
    };
    expect(loadEditorPreferences(store)).toEqual(defaultEditorPreferences);
  });
});

describe("saveEditorPreferences", () => {
  it("writes the whole record with its fields in order", () => {
    const store = memoryStore();
    saveEditorPreferences({ ...defaultEditorPreferences, editorTheme: "light" }, store);
    expect(store.items.get(editorPreferencesKey)).toBe(
      '{"editorFontSize":13,"wordWrap":true,"editorTheme":"light","showMinimap":true,"showLineNumbers":true,"tabSize":2}',
    );
  });

  it("ignores a failing write", () => {
    const store = {
      getItem: () => null,
      setItem: () => {
        throw new Error("quota");
      },
    };
    expect(() => saveEditorPreferences(defaultEditorPreferences, store)).not.toThrow();
  });
});

describe("settings fields", () => {
  it.each([
    ["16", fontSizeRange, 16],
    ["10", fontSizeRange, 10],
    ["24", fontSizeRange, 24],
    ["12.5", fontSizeRange, 12.5],
    ["9", fontSizeRange, null],
    ["30", fontSizeRange, null],
    ["", fontSizeRange, null],
    [" ", fontSizeRange, null],
    ["4", tabSizeRange, 4],
    ["8", tabSizeRange, 8],
    ["9", tabSizeRange, null],
    ["0", tabSizeRange, null],
    ["2.5", tabSizeRange, null],
    ["abc", tabSizeRange, null],
  ])("field text %j in %o names %s", (text, range, expected) => {
    expect(fieldValue(text, range)).toBe(expected);
  });
});
