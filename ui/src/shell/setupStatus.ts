import type { ProjectDetection, ToolStatus } from "../bridge";

export interface SetupInputs {
  projectPath: string | null;
  projectDetection: ProjectDetection | null;
  projectDetectionLoading: boolean;
  projectDetectionError: string | null;
  environmentTools: ToolStatus[];
  environmentLoading: boolean;
  environmentError: string | null;
}

export interface SetupSummary {
  missingTools: ToolStatus[];
  setupBusy: boolean;
  environmentNotChecked: boolean;
  setupNeedsAttention: boolean;
  setupStatusLabel: string;
}

export function summarizeSetup(inputs: SetupInputs): SetupSummary {
  const missingTools = inputs.environmentTools.filter((tool) => !tool.installed);
  const setupBusy = inputs.projectDetectionLoading || inputs.environmentLoading;
  const status = inputs.projectDetection?.status;
  const environmentNotChecked =
    inputs.projectPath !== null &&
    status === "detected" &&
    !setupBusy &&
    inputs.environmentTools.length === 0 &&
    inputs.environmentError === null;
  const setupNeedsAttention =
    inputs.projectDetectionError !== null ||
    inputs.environmentError !== null ||
    environmentNotChecked ||
    status === "unknown" ||
    missingTools.length > 0;

  let setupStatusLabel: string;
  if (setupBusy) {
    setupStatusLabel = "Checking setup";
  } else if (inputs.projectPath === null) {
    setupStatusLabel = "No project";
  } else if (inputs.projectDetectionError !== null) {
    setupStatusLabel = "Project check failed";
  } else if (inputs.environmentError !== null) {
    setupStatusLabel = "Environment check failed";
  } else if (setupNeedsAttention) {
    if (missingTools.length > 0) {
      const count = missingTools.length;
      setupStatusLabel = `${count} setup issue${count === 1 ? "" : "s"}`;
    } else {
      setupStatusLabel = environmentNotChecked ? "Environment not checked" : "Review project";
    }
  } else {
    setupStatusLabel = "Environment ready";
  }
  return { missingTools, setupBusy, environmentNotChecked, setupNeedsAttention, setupStatusLabel };
}

const installHints: Record<string, string> = {
  flutter: "Install the Flutter SDK and add it to PATH or set FLUTTER_ROOT.",
  dart: "Install the Dart SDK, or install Flutter which includes Dart.",
  "android sdk": "Install Android Studio and its Android SDK, then set ANDROID_HOME.",
  java: "Install a JDK and configure JAVA_HOME.",
  "node.js": "Install Node.js LTS; it provides the runtime required by React.",
  npm: "Install Node.js LTS, which normally includes npm.",
  python: "Install Python 3 and make the python command available on PATH.",
  pip: "Install or enable pip for the detected Python installation.",
};

export function toolInstallHint(name: string): string {
  const key = name.toLowerCase();
  return Object.hasOwn(installHints, key)
    ? installHints[key]
    : `Install ${name} and make it available on PATH.`;
}
