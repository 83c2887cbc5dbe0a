import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { closeAppWindow, installAppBridge, openOnProject } from "../test/appWindow";
import { agpIssue, dependencyIssue, doctorIssue, doctorReport } from "../test/doctorFixtures";
import type { FakeBridge } from "../test/fakeBridge";

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installAppBridge();
  for (const method of ["info", "log", "error"] as const) {
    vi.spyOn(console, method).mockImplementation(() => {});
  }
});

afterEach(closeAppWindow);

const panel = () => within(document.querySelector(".run-error-panel") as HTMLElement);

describe("App with the project doctor", () => {
  it("leads from a refused run to its diagnosis and a proposed fix, and closes the panel once the fix runs", async () => {
    bridge
      .fail("run_flutter_project", "Flutter project is already running")
      .answer(
        "analyze_project_doctor",
        doctorReport([dependencyIssue(["get: 4.6.5 -> 4.6.6"]), doctorIssue()]),
      )
      .answer("apply_safe_fix", () => new Promise<string>(() => {}));
    await openOnProject();
    fireEvent.click(screen.getByTitle("Run Flutter project"));

    await waitFor(() => expect(document.querySelectorAll(".run-diagnosis-issue")).toHaveLength(2));
    expect(bridge.callsOf("analyze_project_doctor")).toEqual([
      { projectPath: "/home/dev/shop_app", output: "Flutter project is already running" },
    ]);
    fireEvent.click(panel().getByRole("button", { name: "Apply Safe Fix" }));
    const modal = within(screen.getByRole("dialog", { name: "Apply targeted dependency fix?" }));
    expect(modal.getByText("get: 4.6.5 -> 4.6.6")).toBeInTheDocument();
    // The panel stays under the proposal, so Cancel leads back to it.
    expect(document.querySelector(".run-error-panel")).not.toBeNull();

    fireEvent.click(modal.getByRole("button", { name: "Apply Fix" }));
    expect(document.querySelector(".run-error-panel")).toBeNull();
    expect(screen.getByRole("dialog", { name: "Applying Safe Fix" })).toBeInTheDocument();
    await waitFor(() =>
      expect(bridge.callsOf("apply_safe_fix")).toEqual([
        {
          projectPath: "/home/dev/shop_app",
          fixType: "dependency_update",
          packageName: "get",
          candidateVersion: "4.6.6",
        },
      ]),
    );
  });

  it("diagnoses what the run has printed from Project Doctor in the More menu", async () => {
    bridge
      .answer("run_flutter_project", "Flutter project started")
      .answer("analyze_project_doctor", doctorReport([doctorIssue()]));
    await openOnProject();
    fireEvent.click(screen.getByTitle("Run Flutter project"));
    await waitFor(() =>
      expect(document.querySelector(".terminal-output")).toHaveTextContent(
        "Flutter project started",
      ),
    );
    await act(async () => bridge.emit("flutter-output", "BUILD FAILED in 14s"));
    fireEvent.click(screen.getByTitle("More actions"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Project Doctor" }));

    await waitFor(() => expect(document.querySelectorAll(".run-diagnosis-issue")).toHaveLength(1));
    // One line per line, as the Output view shows them.
    const output = "Starting project on linux...\nFlutter project started\nBUILD FAILED in 14s\n";
    expect(bridge.callsOf("analyze_project_doctor")).toEqual([
      { projectPath: "/home/dev/shop_app", output },
    ]);
    expect(document.querySelector(".run-error-raw pre")?.textContent).toBe(output);
    expect(document.querySelector(".run-error-eyebrow")).toHaveTextContent("PROJECT DOCTOR");
  });

  it("shows what a guided fix's re-check finds in the run-failure panel", async () => {
    const reports = [doctorReport([agpIssue()]), doctorReport([doctorIssue()])];
    bridge
      .fail("run_flutter_project", "BUILD FAILED in 14s")
      .answer("analyze_project_doctor", () => reports.shift() ?? doctorReport([]));
    await openOnProject();
    fireEvent.click(screen.getByTitle("Run Flutter project"));
    fireEvent.click(await screen.findByRole("button", { name: "Guided Fix" }));
    fireEvent.click(screen.getByRole("button", { name: "I have Updated It → Re-check" }));

    expect(screen.queryByRole("dialog")).toBeNull();
    expect(await panel().findByText(doctorIssue().title)).toBeInTheDocument();
    expect(panel().queryByRole("button", { name: "Guided Fix" })).toBeNull();
    expect(bridge.callsOf("analyze_project_doctor")).toHaveLength(2);
  });

  it("opens a guided fix's file clear of the modal and the run-failure panel", async () => {
    bridge
      .fail("run_flutter_project", "BUILD FAILED in 14s")
      .answer("analyze_project_doctor", doctorReport([agpIssue()]))
      .answer("read_project_file", "pluginManagement {}\n");
    await openOnProject();
    fireEvent.click(screen.getByTitle("Run Flutter project"));
    fireEvent.click(await screen.findByRole("button", { name: "Guided Fix" }));
    fireEvent.click(screen.getByRole("button", { name: "Open File" }));

    await waitFor(() =>
      expect(document.querySelector(".editor-tab.active")).toHaveTextContent("settings.gradle"),
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.querySelector(".run-error-panel")).toBeNull();
  });
});
