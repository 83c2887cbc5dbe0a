import { describe, expect, it } from "vitest";

import { outputText } from "./outputText";

describe("outputText", () => {
  it.each<[string, string[], string]>([
    ["nothing", [], ""],
    [
      "lines that end themselves",
      ["Launching lib/main.dart...\n", "Syncing files...\n"],
      "Launching lib/main.dart...\nSyncing files...\n",
    ],
    [
      "a piece without its line feed, given one before the next",
      ["Build failed", "exit code 1\n"],
      "Build failed\nexit code 1\n",
    ],
    [
      "an empty line the tool printed",
      ["Syncing files...\n", "\n", "Flutter run key commands.\n"],
      "Syncing files...\n\nFlutter run key commands.\n",
    ],
    ["a build's whole output in one piece", ["line one\nline two"], "line one\nline two"],
    [
      "Windows line ends as they came",
      ["Built app.exe\r\n", "Done\r\n"],
      "Built app.exe\r\nDone\r\n",
    ],
  ])("joins %s", (_name, pieces, expected) => {
    expect(outputText(pieces)).toBe(expected);
  });
});
