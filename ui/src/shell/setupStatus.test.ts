import { describe, expect, it } from "vitest";

import { flutterDetection, flutterTools } from "../test/fixtures";

import type { SetupInputs } from "./setupStatus";
import { summarizeSetup, toolInstallHint } from "./setupStatus";

const open: SetupInputs = {
  projectPath: "/home/dev/shop_app",
  projectDetection: flutterDetection(),
  projectDetectionLoading: false,
  projectDetectionError: null,
  environmentTools: flutterTools,
  environmentLoading: false,
  environmentError: null,
};

const dartMissing = [
  flutterTools[0],
  { name: "Dart", installed: false, version: null, detail: "Dart SDK was not found" },
];

describe("summarizeSetup", () => {
  it.each<[string, Partial<SetupInputs>, string, boolean]>([
    ["ready", {}, "Environment ready", false],
    [
      "no project",
      { projectPath: null, projectDetection: null, environmentTools: [] },
      "No project",
      false,
    ],
    ["detection running", { projectDetectionLoading: true }, "Checking setup", false],
    [
      "environment running",
      { environmentLoading: true, environmentTools: [] },
      "Checking setup",
      false,
    ],
    [
      "detection failed",
      { projectDetection: null, projectDetectionError: "Project path is not a directory." },
      "Project check failed",
      true,
    ],
    [
      "environment failed",
      { environmentTools: [], environmentError: "boom" },
      "Environment check failed",
      true,
    ],
    ["one tool missing", { environmentTools: dartMissing }, "1 setup issue", true],
    [
      "two tools missing",
      { environmentTools: dartMissing.map((tool) => ({ ...tool, installed: false })) },
      "2 setup issues",
      true,
    ],
    ["not checked", { environmentTools: [] }, "Environment not checked", true],
    [
      "unrecognised project",
      {
        projectDetection: flutterDetection({ status: "unknown", framework: "unknown" }),
        environmentTools: [],
      },
      "Review project",
      true,
    ],
  ])("%s", (_name, overrides, label, attention) => {
    const summary = summarizeSetup({ ...open, ...overrides });
    expect(summary.setupStatusLabel).toBe(label);
    expect(summary.setupNeedsAttention).toBe(attention);
  });
});

describe("toolInstallHint", () => {
  it.each([
    ["Flutter", "Install the Flutter SDK and add it to PATH or set FLUTTER_ROOT."],
    ["Dart", "Install the Dart SDK, or install Flutter which includes Dart."],
    ["Android SDK", "Install Android Studio and its Android SDK, then set ANDROID_HOME."],
    ["Java", "Install a JDK and configure JAVA_HOME."],
    ["Node.js", "Install Node.js LTS; it provides the runtime required by React."],
    ["npm", "Install Node.js LTS, which normally includes npm."],
    ["Python", "Install Python 3 and make the python command available on PATH."],
    ["pip", "Install or enable pip for the detected Python installation."],
    ["Gradle", "Install Gradle and make it available on PATH."],
    ["constructor", "Install constructor and make it available on PATH."],
  ])("%s", (name, hint) => {
    expect(toolInstallHint(name)).toBe(hint);
  });
});
