import { describe, expect, it } from "vitest";

import { ansiRuns, extendedColour } from "./ansiText";

const plain = (text: string) => ({ text, colour: null, bold: false });

describe("ansiRuns", () => {
  it.each([
    [
      "plain text",
      "Running Gradle task 'assembleDebug'...\n",
      [plain("Running Gradle task 'assembleDebug'...\n")],
    ],
    [
      "a red error and the reset",
      "\u001b[31mError:\u001b[0m Could not find package\n",
      [{ text: "Error:", colour: 1, bold: false }, plain(" Could not find package\n")],
    ],
    [
      "bold bright green, then default colour keeping bold",
      "\u001b[1;92m✓\u001b[39m Built build/app.apk\u001b[22m.",
      [
        { text: "✓", colour: 10, bold: true },
        { text: " Built build/app.apk", colour: null, bold: true },
        plain("."),
      ],
    ],
    [
      "256-colour indexes of the palette and beyond it, and one out of range",
      "\u001b[38;5;3mwarn\u001b[38;5;208m orange\u001b[38;5;256m none\u001b[m",
      [
        { text: "warn", colour: 3, bold: false },
        { text: " orange", colour: 208, bold: false },
        plain(" none"),
      ],
    ],
    [
      "a logger's error line as `flutter run` passes it on",
      "flutter: \u001b[38;5;196m│ ⛔ Could not load the cart\u001b[0m\n",
      [
        plain("flutter: "),
        { text: "│ ⛔ Could not load the cart", colour: 196, bold: false },
        plain("\n"),
      ],
    ],
    [
      "cursor moves, erases, a window title and a bell dropped",
      "\u001b[2K\u001b[1GDownloading\u001b]0;flutter\u0007 50%\u0007\r\n",
      [plain("Downloading 50%\n")],
    ],
    [
      "a lone escape and other control characters dropped",
      "a\u001bb\u0000c\u0008d\ttab",
      [plain("acd\ttab")],
    ],
  ])("%s", (_name, text, runs) => {
    expect(ansiRuns(text)).toEqual(runs);
  });

  it.each([
    [16, "rgb(0, 0, 0)"],
    [196, "rgb(255, 0, 0)"],
    [208, "rgb(255, 135, 0)"],
    [112, "rgb(135, 215, 0)"],
    [231, "rgb(255, 255, 255)"],
    [232, "rgb(8, 8, 8)"],
    [244, "rgb(128, 128, 128)"],
    [255, "rgb(238, 238, 238)"],
  ])("gives index %i the colour %s", (index, colour) => {
    expect(extendedColour(index)).toBe(colour);
  });
});
