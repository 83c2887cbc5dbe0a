import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MockInstance } from "vitest";

import type { FakeBridge } from "../../test/fakeBridge";
import { installFakeBridge } from "../../test/fakeBridge";
import { flutterDetection, flutterTools, linuxTargets, pythonDetection } from "../../test/fixtures";

import { useProjectOpening } from "./useProjectOpening";

let bridge: FakeBridge;
let info: MockInstance<typeof console.info>;
let error: MockInstance<typeof console.error>;
let alert: MockInstance<typeof window.alert>;

const files = [
  { name: "lib", path: "/home/dev/shop_app/lib", is_dir: true },
  { name: "pubspec.yaml", path: "/home/dev/shop_app/pubspec.yaml", is_dir: false },
];

beforeEach(() => {
  bridge = installFakeBridge()
    .answer("detect_project", flutterDetection())
    .answer("list_project_files", files)
    .answer("check_environment", flutterTools)
    .answer("detect_devices", linuxTargets.slice(1))
    .answer("detect_run_targets", linuxTargets);
  info = vi.spyOn(console, "info").mockImplementation(() => {});
  error = vi.spyOn(console, "error").mockImplementation(() => {});
  alert = vi.spyOn(window, "alert").mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

function render() {
  const steps: string[] = [];
  const onOpeningReset = vi.fn();
  const hook = renderHook(() => {
    const result = useProjectOpening({ onOpeningReset });
    const step = result[0].workspacePreparationStep;
    if (steps[steps.length - 1] !== step) {
      steps.push(step);
    }
    return result;
  });
  return { hook, steps, onOpeningReset };
}

describe("openProject", () => {
  it("runs the opening steps of a Flutter project in order", async () => {
    // Each answer waits until the test has seen the step that its call belongs to.
    const waiting = new Map<string, () => void>();
    const hold =
      <T>(command: string, value: T) =>
      () =>
        new Promise<T>((resolve) => waiting.set(command, () => resolve(value)));
    bridge
      .answer("detect_project", hold("detect_project", flutterDetection()))
      .answer("list_project_files", hold("list_project_files", files))
      .answer("check_environment", hold("check_environment", flutterTools))
      .answer("detect_devices", hold("detect_devices", linuxTargets.slice(1)))
      .answer("detect_run_targets", hold("detect_run_targets", linuxTargets));
    const { hook, steps, onOpeningReset } = render();
    // Not inside act, so that each step renders as the page would show it.
    const opening = hook.result.current[1].openProject("/home/dev/shop_app");
    for (const [command, step] of [
      ["detect_project", "Detecting project..."],
      ["list_project_files", "Loading project files..."],
      ["check_environment", "Checking environment..."],
      ["detect_devices", "Detecting Flutter devices..."],
      ["detect_run_targets", "Preparing Flutter targets..."],
    ]) {
      await waitFor(() => expect(waiting.has(command)).toBe(true));
      await waitFor(() => expect(hook.result.current[0].workspacePreparationStep).toBe(step));
      waiting.get(command)?.();
    }
    await opening;
    await waitFor(() => expect(hook.result.current[0].workspacePreparing).toBe(false));
    const [state] = hook.result.current;

    expect(bridge.calls).toEqual([
      { command: "detect_project", args: { path: "/home/dev/shop_app" } },
      { command: "list_project_files", args: { path: "/home/dev/shop_app" } },
      {
        command: "check_environment",
        args: { projectType: "Flutter", projectPath: "/home/dev/shop_app" },
      },
      { command: "detect_devices", args: {} },
      { command: "detect_run_targets", args: { projectPath: "/home/dev/shop_app" } },
    ]);
    expect(steps).toEqual([
      "Opening project...",
      "Detecting project...",
      "Loading project files...",
      "Checking environment...",
      "Detecting Flutter devices...",
      "Preparing Flutter targets...",
      "Ready",
    ]);
    expect(info.mock.calls.map((call) => call[0])).toEqual([
      "[OPEN] detecting project",
      "[OPEN] project detected",
      "[OPEN] loading project files",
      "[OPEN] project files loaded",
      "[OPEN] checking environment",
      "[OPEN] environment finished",
    ]);
    expect(onOpeningReset).toHaveBeenCalledTimes(1);
    expect(state).toMatchObject({
      projectPath: "/home/dev/shop_app",
      projectDetection: { project_type: "Flutter", project_name: "shop_app" },
      projectFiles: files,
      projectFilesLoading: false,
      environmentTools: flutterTools,
      devices: linuxTargets.slice(1),
      runTargets: linuxTargets,
      selectedTarget: "linux",
      workspacePreparing: false,
    });
    expect(alert).not.toHaveBeenCalled();
  });

  it("skips devices and targets for another kind of project", async () => {
    bridge.answer("detect_project", pythonDetection()).answer("check_environment", []);
    const { hook } = render();
    await act(() => hook.result.current[1].openProject("/home/dev/tool"));
    expect(bridge.commandNames()).toEqual([
      "detect_project",
      "list_project_files",
      "check_environment",
    ]);
    expect(hook.result.current[0]).toMatchObject({
      devices: [],
      runTargets: [],
      selectedTarget: "",
    });
  });

  it("keeps the target empty when the run target list is empty", async () => {
    bridge.answer("detect_run_targets", []);
    const { hook } = render();
    await act(() => hook.result.current[1].openProject("/home/dev/shop_app"));
    expect(hook.result.current[0].selectedTarget).toBe("");
  });

  it("stops at a rejected folder with an alert and a failed step", async () => {
    bridge.fail("detect_project", "Project path is not a directory.");
    const { hook, steps } = render();
    await act(() => hook.result.current[1].openProject("/nowhere"));
    const [state] = hook.result.current;

    expect(bridge.commandNames()).toEqual(["detect_project"]);
    expect(alert).toHaveBeenCalledWith("Could not open project: Project path is not a directory.");
    expect(error).toHaveBeenCalledWith("[OPEN] FAILED:", expect.anything());
    expect(steps[steps.length - 1]).toBe("Failed to prepare workspace");
    expect(state).toMatchObject({
      projectPath: "/nowhere",
      projectDetection: null,
      projectDetectionError: "Project path is not a directory.",
      projectFiles: [],
      projectFilesLoading: false,
      workspacePreparing: false,
    });
  });

  it.each(["list_project_files", "detect_run_targets"] as const)(
    "a failing %s ends the sequence the same way",
    async (command) => {
      bridge.fail(command, "Failed to read directory: Permission denied (os error 13)");
      const { hook } = render();
      await act(() => hook.result.current[1].openProject("/home/dev/shop_app"));
      expect(alert).toHaveBeenCalledWith(
        "Could not open project: Failed to read directory: Permission denied (os error 13)",
      );
      expect(hook.result.current[0].workspacePreparationStep).toBe("Failed to prepare workspace");
      expect(hook.result.current[0].projectFilesLoading).toBe(false);
    },
  );

  it("does not fail on a failing environment check or device listing", async () => {
    bridge
      .fail("check_environment", "Environment check task failed: panicked")
      .fail("detect_devices", "boom");
    const { hook } = render();
    await act(() => hook.result.current[1].openProject("/home/dev/shop_app"));
    const [state] = hook.result.current;
    expect(alert).not.toHaveBeenCalled();
    expect(state.environmentError).toBe("Environment check task failed: panicked");
    expect(state.devices).toEqual([]);
    expect(state.workspacePreparationStep).toBe("Ready");
    expect(error).toHaveBeenCalledWith("Failed to check environment:", expect.anything());
    expect(error).toHaveBeenCalledWith("Failed to detect devices:", expect.anything());
  });
});
