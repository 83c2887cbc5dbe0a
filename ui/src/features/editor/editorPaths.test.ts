import { describe, expect, it } from "vitest";

import { tabPathForSavedFile } from "./editorPaths";
import { languageForPath } from "./languageForPath";

describe("languageForPath", () => {
  it.each([
    ["lib/main.dart", "dart"],
    ["pubspec.yaml", "yaml"],
    ["analysis_options.yml", "yaml"],
    ["/p/android/app/src/main/AndroidManifest.xml", "xml"],
    ["package.json", "json"],
    ["README.md", "markdown"],
    ["README.MD", "plaintext"],
    ["main.DART", "plaintext"],
    ["notes.txt", "plaintext"],
    ["untitled:1:1700000000000", "plaintext"],
    ["lib/dart", "plaintext"],
  ])("%s is %s", (path, language) => {
    expect(languageForPath(path)).toBe(language);
  });
});

describe("tabPathForSavedFile", () => {
  it.each([
    ["inside the project", "/home/ann/app/lib/a.dart", "/home/ann/app", "lib/a.dart", "a.dart"],
    ["project with a trailing slash", "/home/ann/app/a.txt", "/home/ann/app//", "a.txt", "a.txt"],
    [
      "prefix in another case",
      "C:\\Work\\App\\lib\\b.dart",
      "c:\\work\\app",
      "lib/b.dart",
      "b.dart",
    ],
    ["outside the project", "/tmp/x/notes.md", "/home/ann/app", "/tmp/x/notes.md", "notes.md"],
    [
      "a sibling sharing the prefix",
      "/home/ann/app2/a.txt",
      "/home/ann/app",
      "/home/ann/app2/a.txt",
      "a.txt",
    ],
    ["no project open", "D:\\notes\\todo.txt", null, "D:/notes/todo.txt", "todo.txt"],
  ])("%s", (_case, chosen, projectPath, path, name) => {
    expect(tabPathForSavedFile(chosen, projectPath)).toEqual({ path, name });
  });
});
