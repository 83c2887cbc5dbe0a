import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { dependencyIssue, doctorReport } from "../../test/doctorFixtures";
import type { FakeBridge } from "../../test/fakeBridge";
import { installFakeBridge } from "../../test/fakeBridge";

import { safeDoctorFixesOf } from "./doctorFixes";
import type { DoctorFixConfirmation } from "./doctorFixes";
import { useProjectDoctor } from "./useProjectDoctor";

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

const safeFixEvents = [
  "safe-fix:status",
  "safe-fix:output",
  "safe-fix:completed",
  "safe-fix:failed",
];

async function mountDoctor(projectPath: string | null = "/home/dev/shop_app") {
  const hook = renderHook(() =>
    useProjectDoctor({ projectPath, getFlutterOutput: () => "line one\n\nline two\n" }),
  );
  await waitFor(() =>
    expect(safeFixEvents.map((event) => bridge.host.listenerCount(event))).toEqual([1, 1, 1, 1]),
  );
  return hook;
}

const archiveFix: DoctorFixConfirmation = {
  fixType: "dependency_update",
  packageName: "archive",
  candidateVersion: "3.6.1",
  currentVersion: "3.3.2",
  description: "archive: 3.3.2 -> 3.6.1",
};

const twoFixes = safeDoctorFixesOf(
  doctorReport([dependencyIssue(["archive: 3.3.2 -> 3.6.1", "get: 4.6.5 -> 4.6.6"])]),
);

describe("useProjectDoctor", () => {
  it("follows the safe-fix events and finishes on the final one", async () => {
    bridge.answer("apply_safe_fix", () => new Promise<string>(() => {}));
    const { result } = await mountDoctor();
    act(() => {
      void result.current.startSafeFix(archiveFix);
      bridge.emit("safe-fix:status", "Creating project backup...");
      bridge.emit("safe-fix:output", "Resolving dependencies...");
      bridge.emit("safe-fix:output", "Got dependencies!");
    });
    expect(result.current.doctorFixStatus).toBe("Creating project backup...");
    expect(result.current.doctorFixStage).toBe(4);
    expect(result.current.doctorFixOutput).toEqual([
      "Resolving dependencies...",
      "Got dependencies!",
    ]);

    act(() => bridge.emit("safe-fix:completed", ""));
    expect(result.current.doctorFixStatus).toBe("Safe fix completed successfully.");
    expect(result.current.doctorFixResult).toEqual({
      type: "completed",
      message: "Safe fix completed successfully.",
    });
    expect(result.current.doctorFixRunning).toBe(false);
    expect(result.current.doctorFixStartedAt).toBeNull();

    act(() => bridge.emit("safe-fix:failed", ""));
    expect(result.current.doctorFixResult).toEqual({ type: "failed", message: "Safe fix failed." });
  });

  it("stops listening when it unmounts", async () => {
    const { unmount } = await mountDoctor();
    unmount();
    expect(safeFixEvents.map((event) => bridge.host.listenerCount(event))).toEqual([0, 0, 0, 0]);
  });

  it("counts the elapsed seconds while a fix runs", async () => {
    bridge.answer("apply_safe_fix", () => new Promise<string>(() => {}));
    const { result } = await mountDoctor();
    vi.useFakeTimers({ now: 100_000 });
    act(() => void result.current.startSafeFix(archiveFix));
    act(() => vi.advanceTimersByTime(12_500));
    expect(result.current.doctorFixElapsed).toBe(12);
    act(() => bridge.emit("safe-fix:completed", ""));
    act(() => vi.advanceTimersByTime(5000));
    expect(result.current.doctorFixElapsed).toBe(12);
  });

  it("asks the doctor about the whole Flutter output", async () => {
    const report = doctorReport([dependencyIssue(["archive: 3.3.2 -> 3.6.1"])]);
    bridge.answer("analyze_project_doctor", report);
    const { result } = await mountDoctor();
    await act(() => result.current.analyzeProjectDoctor());
    expect(bridge.callsOf("analyze_project_doctor")).toEqual([
      { projectPath: "/home/dev/shop_app", output: "line one\n\nline two\n" },
    ]);
    expect(result.current.doctorReport).toEqual(report);
    expect(result.current.safeDoctorFixes.map((fix) => fix.description)).toEqual([
      "archive: 3.3.2 -> 3.6.1",
    ]);
    expect(result.current.doctorLoading).toBe(false);
  });

  it("does nothing without an open project", async () => {
    const { result } = await mountDoctor(null);
    await act(() => result.current.analyzeProjectDoctor());
    await act(() => result.current.applySafeFix("pub_get"));
    expect(bridge.calls).toEqual([]);
  });

  it("applies one fix, then asks the doctor again", async () => {
    bridge
      .answer("apply_safe_fix", "TARGETED DEPENDENCY FIX")
      .answer("analyze_project_doctor", doctorReport([]));
    const { result } = await mountDoctor();
    await act(() => result.current.applySafeFix("dependency_update", "archive", "3.6.1"));
    await act(() => result.current.applySafeFix("pub_get"));
    expect(bridge.commandNames()).toEqual([
      "apply_safe_fix",
      "analyze_project_doctor",
      "apply_safe_fix",
      "analyze_project_doctor",
    ]);
    expect(bridge.callsOf("apply_safe_fix")).toEqual([
      {
        projectPath: "/home/dev/shop_app",
        fixType: "dependency_update",
        packageName: "archive",
        candidateVersion: "3.6.1",
      },
      {
        projectPath: "/home/dev/shop_app",
        fixType: "pub_get",
        packageName: null,
        candidateVersion: null,
      },
    ]);
  });

  it("ends a fix whose call fails without a final event", async () => {
    bridge.fail("apply_safe_fix", "Package name cannot be empty.");
    const { result } = await mountDoctor();
    await act(() =>
      result.current.startSafeFix({ ...archiveFix, packageName: " ", candidateVersion: "1.0.0" }),
    );
    expect(result.current.doctorFixRunning).toBe(false);
    expect(result.current.doctorFixResult).toEqual({
      type: "failed",
      message: "Package name cannot be empty.",
    });
    expect(bridge.commandNames()).toEqual(["apply_safe_fix"]);
  });

  it("runs a batch fix by fix, each ended by its final event", async () => {
    // The calls' answers never come: only the final events end the waits.
    bridge
      .answer("apply_safe_fix", () => new Promise<string>(() => {}))
      .answer("analyze_project_doctor", doctorReport([]));
    const { result } = await mountDoctor();
    let batch: Promise<void> = Promise.resolve();
    act(() => {
      batch = result.current.applyAllSafeFixes(twoFixes);
    });
    await waitFor(() =>
      expect(result.current.doctorFixStatus).toBe("Fix 1 of 2: checking archive..."),
    );
    expect(result.current.doctorFixRunning).toBe(true);
    expect(result.current.doctorFixConfirmation?.packageName).toBe("archive");
    await waitFor(() => expect(bridge.callsOf("apply_safe_fix")).toHaveLength(1));
    act(() => {
      bridge.emit("safe-fix:output", "Because archive 3.6.1 requires SDK version >=3.6.0");
      bridge.emit("safe-fix:failed", "Safe dependency fix was rolled back.");
    });
    await waitFor(() => expect(result.current.doctorFixStatus).toBe("Fix 2 of 2: checking get..."));
    expect(result.current.doctorFixOutput).toEqual([]);
    await waitFor(() => expect(bridge.callsOf("apply_safe_fix")).toHaveLength(2));
    act(() => bridge.emit("safe-fix:completed", "TARGETED DEPENDENCY FIX"));
    await act(() => batch);

    expect(result.current.doctorFixBatchResults).toEqual([
      {
        packageName: "archive",
        version: "3.6.1",
        type: "failed",
        message: "Safe dependency fix was rolled back.",
      },
      {
        packageName: "get",
        version: "4.6.6",
        type: "completed",
        message: "TARGETED DEPENDENCY FIX",
      },
    ]);
    expect(result.current.doctorFixStatus).toBe("1 fix completed, 1 failed. Verifying project...");
    expect(result.current.doctorFixResult).toEqual({
      type: "failed",
      message: "Completed: 1 • Failed: 1",
    });
    expect(result.current.doctorFixRunning).toBe(false);
    expect(result.current.doctorFixStartedAt).toBeNull();
    expect(result.current.doctorFixConfirmation?.packageName).toBe("get");
    expect(bridge.commandNames()).toEqual([
      "apply_safe_fix",
      "apply_safe_fix",
      "analyze_project_doctor",
    ]);
  });

  it("counts a batch call that fails with no final event as a failed fix", async () => {
    bridge
      .answer("apply_safe_fix", ({ packageName }) => {
        if (packageName === "archive") {
          throw "Failed to read pubspec.yaml: No such file or directory (os error 2)";
        }
        bridge.emit("safe-fix:completed", "done");
        return "done";
      })
      .answer("analyze_project_doctor", doctorReport([]));
    const fixes = [...twoFixes, { ...twoFixes[1], packageName: "path", candidateVersion: "1.9.1" }];
    const { result } = await mountDoctor();
    await act(() => result.current.applyAllSafeFixes(fixes));
    expect(
      result.current.doctorFixBatchResults.map((entry) => [entry.type, entry.message]),
    ).toEqual([
      ["failed", "Failed to read pubspec.yaml: No such file or directory (os error 2)"],
      ["completed", "done"],
      ["completed", "done"],
    ]);
    expect(result.current.doctorFixStatus).toBe(
      "2 fixes completed, 1 failed. Verifying project...",
    );
  });

  it("reports a batch without failures as completed, and an empty batch not at all", async () => {
    bridge
      .answer("apply_safe_fix", () => {
        bridge.emit("safe-fix:completed", "ok");
        return "ok";
      })
      .answer("analyze_project_doctor", doctorReport([]));
    const { result } = await mountDoctor();
    await act(() => result.current.applyAllSafeFixes(twoFixes));
    expect(result.current.doctorFixStatus).toBe("All safe fixes completed. Verifying project...");
    expect(result.current.doctorFixResult).toEqual({
      type: "completed",
      message: "Completed: 2 • Failed: 0",
    });

    await act(() => result.current.applyAllSafeFixes([]));
    expect(result.current.doctorFixRunning).toBe(false);
    expect(bridge.commandNames()).toHaveLength(3);
  });
});
