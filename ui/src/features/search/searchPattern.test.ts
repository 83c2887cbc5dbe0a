import { describe, expect, it } from "vitest";

import { escapeRegExp, findLineMatch, highlightSearchLine } from "./searchPattern";

const plain = { matchCase: false, wholeWord: false, regex: false };
const marks = (pieces: { text: string; match: boolean }[]) =>
  pieces.map((piece) => (piece.match ? `[${piece.text}]` : piece.text)).join("");

describe("escapeRegExp", () => {
  it("puts a backslash before each special character", () => {
    expect(escapeRegExp(".*+?^${}()|[]\\a")).toBe("\\.\\*\\+\\?\\^\\$\\{\\}\\(\\)\\|\\[\\]\\\\a");
  });
});

describe("highlightSearchLine", () => {
  it.each([
    ["two matches with plain text between", "foo and foo.", "foo", plain, "[foo] and [foo]."],
    ["ignores case unless asked", "Foo foo", "foo", plain, "[Foo] [foo]"],
    ["matches case when asked", "Foo foo", "foo", { ...plain, matchCase: true }, "Foo [foo]"],
    ["whole word escapes the query", "a.b axb", "a.b", { ...plain, wholeWord: true }, "[a.b] axb"],
    [
      "whole word skips parts of words",
      "cat concat",
      "cat",
      { ...plain, wholeWord: true },
      "[cat] concat",
    ],
    ["regular expression", "x1 y22", "\\d+", { ...plain, regex: true }, "x[1] y[22]"],
    ["empty matches are skipped", "abc", "x*", { ...plain, regex: true }, "abc"],
    ["an invalid expression leaves the line", "(a", "(", { ...plain, regex: true }, "(a"],
    ["no match leaves the line", "hello", "zzz", plain, "hello"],
    ["an empty query leaves the line", "hello", "", plain, "hello"],
    ["Unicode case folding", "Straße STRASSE", "straße", plain, "[Straße] STRASSE"],
  ])("%s", (_name, line, query, options, expected) => {
    expect(marks(highlightSearchLine(line, query, options))).toBe(expected);
  });
});

describe("findLineMatch", () => {
  it.each([
    ["the first match", "let foo = foo;", "foo", plain, { startColumn: 5, endColumn: 8 }],
    ["none", "let bar", "foo", plain, null],
    ["an empty match", "abc", "x*", { ...plain, regex: true }, null],
    ["an invalid expression", "abc", "(", { ...plain, regex: true }, null],
    ["an empty query", "abc", "", plain, null],
  ])("%s", (_name, line, query, options, expected) => {
    expect(findLineMatch(line, query, options)).toEqual(expected);
  });
});
