import { describe, expect, it } from "vitest";

import { revealSearchHit } from "./revealSearchHit";
import type { RevealEditor } from "./revealSearchHit";

function fakeEditor(lines: string[]) {
  const log: string[] = [];
  let nextId = 1;
  let shown: string[] = [];
  const editor: RevealEditor = {
    getModel: () => ({
      getLineCount: () => lines.length,
      getLineContent: (lineNumber) => lines[lineNumber - 1],
    }),
    setPosition: ({ lineNumber, column }) => log.push(`cursor ${lineNumber}:${column}`),
    revealLineInCenter: (lineNumber) => log.push(`center ${lineNumber}`),
    deltaDecorations: (old, added) => {
      shown = shown.filter((id) => !old.includes(id));
      const ids = added.map((decoration) => {
        const { startColumn, endColumn } = decoration.range;
        log.push(`mark ${startColumn}-${endColumn} ${decoration.options.inlineClassName}`);
        return `d${nextId++}`;
      });
      shown.push(...ids);
      return ids;
    },
  };
  return { editor, log, shown: () => shown };
}

const hit = (line: number) => ({
  file_path: "/p/lib/main.dart",
  relative_path: "lib/main.dart",
  line_number: line,
  line_text: "",
  match_count: 1,
});
const options = { matchCase: false, wholeWord: false, regex: false };

describe("revealSearchHit", () => {
  it("puts the cursor on the first match, centres the line and marks only this match", () => {
    const { editor, log, shown } = fakeEditor(["a", "let Foo = foo;"]);
    const first = revealSearchHit(editor, hit(2), "foo", options, []);
    const second = revealSearchHit(editor, hit(2), "foo", { ...options, matchCase: true }, first);
    expect(log).toEqual([
      "cursor 2:5",
      "center 2",
      "mark 5-8 search-match-decoration",
      "cursor 2:11",
      "center 2",
      "mark 11-14 search-match-decoration",
    ]);
    expect(shown()).toEqual(second);
  });

  it("goes to column 1 without a mark when the line no longer exists", () => {
    const { editor, log, shown } = fakeEditor(["foo"]);
    const ids = revealSearchHit(editor, hit(1), "foo", options, []);
    expect(revealSearchHit(editor, hit(5), "foo", options, ids)).toEqual([]);
    expect(log.slice(3)).toEqual(["cursor 5:1", "center 5"]);
    expect(shown()).toEqual([]);
  });
});
