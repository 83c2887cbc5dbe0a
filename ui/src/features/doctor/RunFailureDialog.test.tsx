import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import type { DoctorReport } from "../../bridge";
import { agpIssue, dependencyIssue, doctorIssue, doctorReport } from "../../test/doctorFixtures";

import { RunFailureDialog } from "./RunFailureDialog";
import type { DiagnosisOrigin } from "./useRunDiagnosis";

const errorText = "Flutter project is already running";

function renderDialog(
  runDiagnosis: DoctorReport | null,
  runDiagnosisLoading = false,
  runError: string | null = errorText,
  origin: DiagnosisOrigin = "run",
) {
  const props = {
    diagnosis: { runError, origin, runDiagnosis, runDiagnosisLoading, closeRunFailure: vi.fn() },
    showOutput: vi.fn(),
    proposeFix: vi.fn(),
  };
  render(<RunFailureDialog {...props} />);
  return props;
}

const footer = () => within(document.querySelector(".run-error-footer") as HTMLElement);
const cards = () => [...document.querySelectorAll(".run-diagnosis-issue")] as HTMLElement[];

describe("RunFailureDialog", () => {
  it("shows nothing while no run has failed", () => {
    renderDialog(null, false, null);
    expect(document.querySelector(".run-error-overlay")).toBeNull();
  });

  it("says that it is diagnosing, with only Close in the footer", () => {
    renderDialog(null, true);
    expect(screen.getByText("RUN FAILED")).toHaveClass("run-error-eyebrow");
    expect(screen.getByText("We couldn't run your project")).toBeInTheDocument();
    const loading = document.querySelector(".run-diagnosis-loading") as HTMLElement;
    expect(loading).toHaveTextContent(
      "Diagnosing the problemHalbor Studio is checking the project and run output...",
    );
    expect(loading.querySelector(".run-diagnosis-spinner")).not.toBeNull();
    expect(
      footer()
        .getAllByRole("button")
        .map((button) => button.textContent),
    ).toEqual(["Close"]);
  });

  it.each([
    ["run", "RUN FAILED", "We couldn't run your project"],
    ["doctor", "PROJECT DOCTOR", "Your project's diagnosis"],
  ] as const)("is headed for how it was opened (%s)", (origin, eyebrow, heading) => {
    renderDialog(doctorReport([doctorIssue()]), false, "", origin);
    expect(document.querySelector(".run-error-eyebrow")).toHaveTextContent(eyebrow);
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent(heading);
  });

  it("lists the errors first, then warnings and information, with their texts and fix buttons", () => {
    const props = renderDialog(
      doctorReport([
        dependencyIssue(["archive: 3.3.2 -> 3.6.1"]),
        agpIssue(),
        doctorIssue({ id: "no_device", severity: "warning", recommendation: "" }),
        doctorIssue({ id: "android_module_missing", severity: "info", category: "Android" }),
        doctorIssue({
          id: "run_output_android",
          fix_available: true,
          fix_type: "android_configuration",
          fix_description: "Review Android, Gradle, AGP and Java compatibility.",
        }),
      ]),
    );
    expect(screen.getByText("Problem detected")).toBeInTheDocument();
    expect(document.querySelector(".run-diagnosis-count")).toHaveTextContent("3 errors");

    const [dependency, agp, android, warning, info] = cards();
    expect(cards().map((card) => card.querySelector(".run-diagnosis-title")?.textContent)).toEqual([
      "Dependency compatibility is blocking the build",
      "Android Gradle Plugin version is too old",
      "Android build configuration issue",
      "Android build configuration issue",
      "Android build configuration issue",
    ]);
    const severity = (card: HTMLElement) => card.querySelector(".run-diagnosis-severity");
    expect(severity(dependency)).toHaveClass("error");
    expect(severity(dependency)).toHaveTextContent("Error");
    expect(severity(warning)).toHaveClass("warning");
    expect(severity(warning)).toHaveTextContent("Warning");
    expect(severity(info)).toHaveClass("info");
    expect(severity(info)).toHaveTextContent("Info");
    expect(dependency).toHaveTextContent("Root Cause");

    expect(within(warning).queryByText("Recommended action")).toBeNull();
    expect(within(info).queryByRole("button")).toBeNull();
    expect(
      within(dependency).getByText("Recommended action").closest(".run-diagnosis-recommendation"),
    ).toHaveTextContent("apply only targeted, compatible dependency updates");

    fireEvent.click(within(dependency).getByRole("button", { name: "Apply Safe Fix" }));
    expect(props.proposeFix).toHaveBeenLastCalledWith({
      fixType: "dependency_update",
      packageName: "archive",
      candidateVersion: "3.6.1",
      currentVersion: "3.3.2",
      description: "archive: 3.3.2 -> 3.6.1",
    });
    fireEvent.click(within(agp).getByRole("button", { name: "Guided Fix" }));
    expect(props.proposeFix).toHaveBeenLastCalledWith(
      expect.objectContaining({ fixType: "guided_agp_upgrade", candidateVersion: "8.11.1" }),
    );
    // The back end has no action for this one: the button stands but cannot start anything.
    const fixProblem = within(android).getByRole("button", { name: "Fix Problem" });
    expect(fixProblem).toBeDisabled();
    expect(fixProblem).toHaveAttribute(
      "title",
      "Review Android, Gradle, AGP and Java compatibility.",
    );
    expect(props.proposeFix).toHaveBeenCalledTimes(2);
  });

  it.each([
    [[doctorIssue({ severity: "warning" })], "1 warning"],
    [[doctorIssue(), doctorIssue({ id: "b" })], "2 errors"],
    [[doctorIssue({ severity: "error" })], "1 error"],
    [[doctorIssue({ severity: "info" })], "0 warnings"],
    [
      [doctorIssue({ severity: "warning" }), doctorIssue({ id: "b", severity: "warning" })],
      "2 warnings",
    ],
  ])("counts %j as %s", (issues, count) => {
    renderDialog(doctorReport(issues));
    expect(document.querySelector(".run-diagnosis-count")).toHaveTextContent(count);
  });

  it("keeps the technical output folded under the issues", () => {
    renderDialog(doctorReport([doctorIssue()]), false, "FAILURE: Build failed with an exception.");
    const raw = document.querySelector(".run-error-raw") as HTMLDetailsElement;
    expect(raw.open).toBe(false);
    expect(raw.querySelector("summary")).toHaveTextContent("View technical output");
    expect(raw.querySelector("pre")).toHaveTextContent("FAILURE: Build failed with an exception.");
  });

  it.each([
    ["no diagnosis", null],
    ["a report without issues", doctorReport([])],
  ])("with %s says it found nothing and offers the output", (_name, report) => {
    const props = renderDialog(report);
    const empty = document.querySelector(".run-diagnosis-empty") as HTMLElement;
    expect(empty).toHaveTextContent(
      "We couldn't identify the exact problem.Check the terminal output for more information.",
    );
    expect(document.querySelector(".run-error-raw")).toBeNull();
    fireEvent.click(within(empty).getByRole("button", { name: "View Output" }));
    expect(props.showOutput).toHaveBeenCalled();
    expect(props.diagnosis.closeRunFailure).toHaveBeenCalledTimes(1);
  });

  it("closes from the corner and the footer, and opens the output without closing", () => {
    const props = renderDialog(doctorReport([doctorIssue()]));
    fireEvent.click(screen.getByRole("button", { name: "Close error" }));
    expect(props.diagnosis.closeRunFailure).toHaveBeenCalledTimes(1);

    fireEvent.click(footer().getByRole("button", { name: "Open Output" }));
    expect(props.showOutput).toHaveBeenCalled();
    expect(props.diagnosis.closeRunFailure).toHaveBeenCalledTimes(1);

    fireEvent.click(footer().getByRole("button", { name: "Close" }));
    expect(props.diagnosis.closeRunFailure).toHaveBeenCalledTimes(2);
  });
});
