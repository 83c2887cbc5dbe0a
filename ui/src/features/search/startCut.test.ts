import { describe, expect, it } from "vitest";

import { cutAtStart } from "./startCut";

// Every code point 7 px wide, as a monospaced font at 12 px draws them.
const monospaced = (text: string) => Array.from(text).length * 7;

describe("cutAtStart", () => {
  it.each([
    ["a path that fits stays whole", "lib/main.dart", 200, "lib/main.dart"],
    ["a path exactly as wide as the room stays whole", "lib/main.dart", 13 * 7, "lib/main.dart"],
    [
      "a long path keeps its end behind an ellipsis",
      "lib/features/memories/memories_debug_page.dart",
      25 * 7,
      "…memories_debug_page.dart",
    ],
    ["one point short of the room loses two", "lib/main.dart", 12 * 7, "…b/main.dart"],
    ["a room narrower than the ellipsis shows the ellipsis alone", "lib/main.dart", 3, "…"],
    // Two UTF-16 units each: a cut between them would draw half a character.
    ["a cut never splits a surrogate pair", "lib/𝒜𝒜𝒜𝒜/x.dart", 9 * 7, "…𝒜/x.dart"],
    [
      "a file name that fits alone is shown whole rather than cut behind an ellipsis",
      "lib/features/memories/memories_debug_page.dart",
      24 * 7,
      "memories_debug_page.dart",
    ],
    [
      "a file name wider than the room is cut at its start as any text",
      "lib/features/memories/memories_debug_page.dart",
      20 * 7,
      "…ies_debug_page.dart",
    ],
  ])("%s", (_case, text, width, shown) => {
    const name = text.length - text.lastIndexOf("/") - 1;
    const cut = cutAtStart(text, width, monospaced, name);
    expect(cut).toBe(shown);
    expect(monospaced(cut)).toBeLessThanOrEqual(Math.max(width, 7));
  });

  it("cuts by the widths the font gives, wide letters costing more room", () => {
    const proportional = (text: string) =>
      Array.from(text).reduce((sum, point) => sum + (/[mwMW]/.test(point) ? 11 : 6), 0);
    const cut = cutAtStart("lib/memories/memories_debug_page.dart", 120, proportional);
    expect(cut.startsWith("…")).toBe(true);
    expect("lib/memories/memories_debug_page.dart".endsWith(cut.slice(1))).toBe(true);
    expect(proportional(cut)).toBeLessThanOrEqual(120);
    // One more point would no longer fit.
    const longer = "lib/memories/memories_debug_page.dart".slice(-(cut.length - 1) - 1);
    expect(proportional(`…${longer}`)).toBeGreaterThan(120);
  });
});
