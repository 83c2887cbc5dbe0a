import { describe, expect, it } from "vitest";

import { visibleName } from "./visibleName";

describe("visibleName", () => {
  it.each([
    ["main.dart", "main.dart"],
    ["notes\u001b[31mred.txt", "notes\\x1B[31mred.txt"],
    ["line\nbreak.dart", "line\\nbreak.dart"],
    ["tab\tname", "tab\\tname"],
    ["bell\u0007and\u007fdel", "bell\\x07and\\x7Fdel"],
    ["café ✓.md", "café ✓.md"],
  ])("%j shows as %j", (name, shown) => {
    expect(visibleName(name)).toBe(shown);
  });
});
