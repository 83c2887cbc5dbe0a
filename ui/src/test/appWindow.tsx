// The whole page in a test: the back end a window of a Flutter project meets on start (its
// tools, targets and an empty tree, every terminal stoppable) and the page opened on it.
import { render, screen } from "@testing-library/react";
import { vi } from "vitest";

import { App } from "../shell/App";

import { installFakeBridge } from "./fakeBridge";
import type { FakeBridge } from "./fakeBridge";
import { flutterDetection, flutterTools, linuxTargets } from "./fixtures";

export const shopAppAddress = "/?projectPath=%2Fhome%2Fdev%2Fshop_app";

export function installAppBridge(): FakeBridge {
  localStorage.clear();
  return installFakeBridge()
    .answer("get_default_terminal_directory", "/home/dev")
    .answer("detect_project", flutterDetection())
    .answer("list_project_files", [])
    .answer("check_environment", flutterTools)
    .answer("detect_devices", [])
    .answer("detect_run_targets", linuxTargets)
    .answer("stop_terminal", null);
}

// The page with the project in its address, once its workspace is ready.
export async function openOnProject(): Promise<void> {
  window.history.replaceState(null, "", shopAppAddress);
  render(<App />);
  await screen.findByText("Workspace ready");
}

export function closeAppWindow(): void {
  vi.restoreAllMocks();
  window.history.replaceState(null, "", "/");
}
