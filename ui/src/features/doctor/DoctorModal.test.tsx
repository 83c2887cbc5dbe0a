import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useEffect } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { doctorReport } from "../../test/doctorFixtures";
import type { FakeBridge } from "../../test/fakeBridge";
import { installFakeBridge } from "../../test/fakeBridge";

import type { DoctorFixConfirmation } from "./doctorFixes";
import { DoctorModal } from "./DoctorModal";
import { useProjectDoctor } from "./useProjectDoctor";
import type { ProjectDoctor } from "./useProjectDoctor";

let bridge: FakeBridge;
let openFile: ReturnType<typeof vi.fn<(path: string) => void>>;

let doctor: ProjectDoctor;
const propose = (confirmation: DoctorFixConfirmation) => doctor.proposeFix(confirmation);

function Harness({ projectPath = "/home/dev/shop_app" }: { projectPath?: string }) {
  const state = useProjectDoctor({ projectPath, getFlutterOutput: () => "" });
  useEffect(() => {
    doctor = state;
  });
  return (
    <DoctorModal
      fix={state}
      openProjectFileInEditor={openFile}
      recheck={() => void state.analyzeProjectDoctor()}
    />
  );
}

const archiveFix: DoctorFixConfirmation = {
  fixType: "dependency_update",
  packageName: "archive",
  candidateVersion: "3.6.1",
  currentVersion: "3.3.2",
  description: "archive: 3.3.2 -> 3.6.1",
};

async function openModal(confirmation: DoctorFixConfirmation) {
  render(<Harness />);
  await waitFor(() => expect(bridge.host.listenerCount("safe-fix:failed")).toBe(1));
  act(() => propose(confirmation));
  return screen.getByRole("dialog");
}

const modal = () => within(screen.getByRole("dialog"));
const stageStates = () =>
  [...document.querySelectorAll(".doctor-fix-stage")].map((stage) =>
    [...stage.classList].filter((name) => name !== "doctor-fix-stage").join(""),
  );

beforeEach(() => {
  bridge = installFakeBridge();
  openFile = vi.fn<(path: string) => void>();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("DoctorModal", () => {
  it("shows nothing without a proposed fix", () => {
    render(<Harness />);
    expect(document.querySelector(".doctor-confirm-overlay")).toBeNull();
  });

  it("asks before a dependency fix and goes away on Escape, Cancel or ×", async () => {
    await openModal(archiveFix);
    expect(modal().getByRole("heading", { level: 2 })).toHaveTextContent(
      "Apply targeted dependency fix?",
    );
    expect(modal().getByText("Halbor Studio will modify this project dependency.")).toBeVisible();
    expect(document.querySelector(".doctor-confirm-package")).toHaveTextContent(
      "PackagearchiveVersion3.6.1",
    );
    expect(document.querySelector(".doctor-confirm-description")).toHaveTextContent(
      "archive: 3.3.2 -> 3.6.1",
    );
    expect(
      modal().getByText(
        "Halbor Studio will update the dependency, run flutter pub get, and verify with flutter analyze.",
      ),
    ).toBeVisible();

    // A press beside the box changes nothing.
    fireEvent.mouseDown(document.querySelector(".doctor-confirm-overlay") as Element);
    fireEvent.click(document.querySelector(".doctor-confirm-overlay") as Element);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();

    act(() => propose(archiveFix));
    fireEvent.click(modal().getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => propose(archiveFix));
    fireEvent.click(modal().getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.calls).toEqual([]);
  });

  it("runs the fix, follows its stages and output, and shows the verified result", async () => {
    let finish: (answer: string) => void = () => {};
    bridge
      .answer("apply_safe_fix", () => new Promise<string>((resolve) => (finish = resolve)))
      .answer("analyze_project_doctor", doctorReport([]));
    await openModal(archiveFix);
    fireEvent.click(modal().getByRole("button", { name: "Apply Fix" }));
    // Let the fake back end take the call.
    await act(async () => {});

    expect(bridge.callsOf("apply_safe_fix")).toEqual([
      {
        projectPath: "/home/dev/shop_app",
        fixType: "dependency_update",
        packageName: "archive",
        candidateVersion: "3.6.1",
      },
    ]);
    expect(modal().getByRole("heading", { level: 2 })).toHaveTextContent("Applying Safe Fix");
    expect(modal().getByText("Working")).toBeVisible();
    expect(modal().queryByRole("button")).toBeNull();
    expect(modal().getByText("Starting safe fix...")).toBeVisible();
    expect(modal().getByText("Waiting for command output...")).toBeVisible();
    expect(modal().getByText("0s")).toBeVisible();
    // "Starting safe fix..." is stage 1: it spins, the others show their numbers.
    expect(
      [...document.querySelectorAll(".doctor-fix-stage")].map((stage) => stage.textContent),
    ).toEqual([
      "Checking environment",
      "2Checking dependency",
      "3Checking project",
      "4Creating backup",
      "5Applying fix",
      "6Installing dependencies",
      "7Verifying project",
    ]);
    expect(document.querySelector(".doctor-fix-stage.active .doctor-fix-spinner")).not.toBeNull();

    act(() => bridge.emit("safe-fix:status", "Creating project backup..."));
    expect(document.querySelector(".doctor-fix-stage.completed")).toHaveTextContent(
      "✓Checking environment",
    );
    expect(stageStates()).toEqual([
      "completed",
      "completed",
      "completed",
      "active",
      "pending",
      "pending",
      "pending",
    ]);
    act(() => {
      bridge.emit("safe-fix:status", "Running flutter pub get...");
      bridge.emit("safe-fix:output", "Resolving dependencies...");
      bridge.emit("safe-fix:output", "> archive 3.6.1 (was 3.3.2)");
    });
    expect(document.querySelector(".doctor-fix-status-line")).toHaveTextContent(
      "Running flutter pub get...",
    );
    expect(
      [...document.querySelectorAll(".doctor-fix-live-output > div")].map(
        (line) => line.textContent,
      ),
    ).toEqual(["Resolving dependencies...", "> archive 3.6.1 (was 3.3.2)"]);
    expect(document.querySelector(".doctor-fix-stage.active")).toHaveTextContent(
      "Installing dependencies",
    );
    expect(document.querySelectorAll(".doctor-fix-stage.completed")).toHaveLength(5);

    const report =
      "TARGETED DEPENDENCY FIX\n\nUpdated archive from ^3.3.0 to ^3.6.1 in pubspec.yaml.";
    act(() => bridge.emit("safe-fix:completed", report));
    await act(async () => finish(report));
    expect(modal().getByRole("heading", { level: 2 })).toHaveTextContent("Safe Fix Completed");
    expect(modal().getByText("archive was processed and verified.")).toBeVisible();
    expect(document.querySelector(".doctor-confirm-description")?.textContent).toBe(report);
    expect(document.querySelectorAll(".doctor-fix-live-output > div")).toHaveLength(2);
    await waitFor(() =>
      expect(bridge.commandNames()).toEqual(["apply_safe_fix", "analyze_project_doctor"]),
    );

    fireEvent.click(modal().getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    // The next proposal starts clean.
    act(() => propose(archiveFix));
    expect(modal().getByRole("heading", { level: 2 })).toHaveTextContent(
      "Apply targeted dependency fix?",
    );
  });

  it("reports a fix whose call fails before any final event", async () => {
    bridge.fail("apply_safe_fix", "Project path does not exist.");
    await openModal(archiveFix);
    fireEvent.click(modal().getByRole("button", { name: "Apply Fix" }));
    expect(await modal().findByText("Safe Fix Failed")).toBeVisible();
    expect(modal().getByText("archive could not be applied successfully.")).toBeVisible();
    expect(modal().getByText("Project path does not exist.")).toBeVisible();
    expect(modal().getByText("No command output available.")).toBeVisible();
  });

  it("shows a batch's results entry by entry", async () => {
    bridge
      .answer("apply_safe_fix", ({ packageName }) => {
        if (packageName === "archive") {
          bridge.emit("safe-fix:failed", "The dependency candidate changed.");
        } else {
          bridge.emit("safe-fix:completed", "TARGETED DEPENDENCY FIX");
        }
        return "";
      })
      .answer("analyze_project_doctor", doctorReport([]));
    render(<Harness projectPath="/p" />);
    await waitFor(() => expect(bridge.host.listenerCount("safe-fix:failed")).toBe(1));
    const fix = { issueId: "root", fixType: "dependency_update", currentVersion: "1" };
    await act(() =>
      doctor.applyAllSafeFixes([
        {
          ...fix,
          packageName: "archive",
          candidateVersion: "3.6.1",
          description: "archive: 1 -> 3.6.1",
        },
        { ...fix, packageName: "get", candidateVersion: "4.6.6", description: "get: 1 -> 4.6.6" },
      ]),
    );
    expect(modal().getByRole("heading", { level: 2 })).toHaveTextContent(
      "Safe Fixes Completed with Errors",
    );
    expect(modal().getByText("Halbor Studio processed the selected safe fixes.")).toBeVisible();
    expect(document.querySelector(".doctor-confirm-package")).toBeNull();
    expect(modal().getByText("Completed: 1 • Failed: 1")).toBeVisible();
    const entries = [...document.querySelectorAll(".doctor-fix-results li")];
    expect(entries.map((entry) => entry.textContent)).toEqual([
      "archive3.6.1✕ FailedThe dependency candidate changed.",
      "get4.6.6✓ Completed",
    ]);
  });

  it("guides an AGP upgrade without changing anything", async () => {
    bridge.answer("analyze_project_doctor", doctorReport([]));
    await openModal({
      fixType: "guided_agp_upgrade",
      packageName: "",
      candidateVersion: "8.11.1",
      currentVersion: "",
      description:
        "Update the com.android.application plugin in android/settings.gradle.kts from 7.3.0 to 8.11.1 or newer.",
    });
    expect(modal().getByRole("heading", { level: 2 })).toHaveTextContent("Guided AGP Fix");
    expect(document.querySelector(".doctor-confirm-package")).toHaveTextContent(
      "Current versionDetected versionRequired minimum8.11.1+",
    );
    expect(
      modal().getByText(
        "Find the com.android.application plugin and update its version from the current version to at least 8.11.1.",
      ),
    ).toBeVisible();
    expect(
      modal().getByText("Keep the existing plugin structure and change only the AGP version."),
    ).toBeVisible();
    expect(modal().getByText("android/settings.gradle.kts")).toBeVisible();

    fireEvent.click(modal().getByRole("button", { name: "I have Updated It → Re-check" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(bridge.commandNames()).toEqual(["analyze_project_doctor"]));
  });

  it.each([
    [
      "a Gradle upgrade",
      { fixType: "guided_gradle_upgrade", currentVersion: "7.5", candidateVersion: "" },
      "Guided Gradle Fix",
      "Current version7.5RequiredRequired version",
      "android/gradle/wrapper/gradle-wrapper.properties",
    ],
    [
      "an AGP upgrade in a Groovy settings file",
      { fixType: "guided_agp_upgrade", currentVersion: "7.3.0", candidateVersion: "8.11.1" },
      "Guided AGP Fix",
      "Current version7.3.0Required minimum8.11.1+",
      "android/settings.gradle",
    ],
  ])("guides %s", async (_name, fields, title, cells, file) => {
    await openModal({ packageName: "", description: "Update android/settings.gradle.", ...fields });
    expect(modal().getByRole("heading", { level: 2 })).toHaveTextContent(title);
    expect(document.querySelector(".doctor-confirm-package")).toHaveTextContent(cells);
    expect(document.querySelector(".doctor-guided-file code")).toHaveTextContent(file);
    const [corner, footer] = modal().getAllByRole("button", { name: "Close" });
    expect(corner).toHaveTextContent("×");
    fireEvent.click(footer);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.calls).toEqual([]);
  });

  it("opens the file to update in front, out of the modal's way", async () => {
    await openModal({
      fixType: "guided_gradle_upgrade",
      packageName: "",
      candidateVersion: "",
      currentVersion: "7.5",
      description: "Update the Gradle wrapper.",
    });
    fireEvent.click(modal().getByRole("button", { name: "Open File" }));
    expect(openFile).toHaveBeenCalledWith("android/gradle/wrapper/gradle-wrapper.properties");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
