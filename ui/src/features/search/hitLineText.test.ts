import { describe, expect, it } from "vitest";

import { hitLineText, longLine } from "./hitLineText";
import type { HitLineText } from "./hitLineText";

const plain = { matchCase: false, wholeWord: false, regex: false };
const shown = ({ lead, rest }: HitLineText) =>
  `${lead}|${rest.map((piece) => (piece.match ? `[${piece.text}]` : piece.text)).join("")}`;

describe("hitLineText", () => {
  it.each([
    [
      "the text before the first match apart",
      "  final label = items.first;",
      "items",
      "  final label = |[items].first;",
    ],
    ["a match at the start", "items.first", "items", "|[items].first"],
    ["later matches in the rest", "a foo b foo", "foo", "a |[foo] b [foo]"],
    ["a line without a match whole in the rest", "nothing here", "foo", "|nothing here"],
  ])("keeps %s", (_, line, query, expected) => {
    expect(shown(hitLineText(line, query, plain))).toBe(expected);
  });

  it("cuts a very long line to the part around its first match", () => {
    const before = "x".repeat(5000);
    const after = "y".repeat(5000);
    const { lead, rest } = hitLineText(`${before}needle${after}`, "needle", plain);
    expect(lead).toBe(`…${"x".repeat(200)}`);
    expect(rest.map((piece) => piece.text)).toEqual(["needle", `${"y".repeat(794)}…`]);
  });

  it("keeps a line up to the long-line length whole", () => {
    const line = `${"x".repeat(longLine - 6)}needle`;
    expect(shown(hitLineText(line, "needle", plain))).toBe(`${"x".repeat(longLine - 6)}|[needle]`);
  });

  it("shows a very long line without a match from its start", () => {
    const { lead, rest } = hitLineText("z".repeat(3 * longLine), "needle", plain);
    expect(lead).toBe("");
    expect(rest).toEqual([{ text: `${"z".repeat(800)}…`, match: false }]);
  });
});
