import { describe, expect, it } from "vitest";

import { agpIssue, dependencyIssue, doctorIssue, doctorReport } from "../../test/doctorFixtures";

import {
  confirmationForIssue,
  doctorFixStageOf,
  fixButtonLabel,
  safeDoctorFixesOf,
  safeFixesOfIssue,
} from "./doctorFixes";

describe("doctorFixStageOf", () => {
  it.each([
    ["", 1],
    ["Starting safe fix...", 1],
    ["Checking current version of archive...", 3],
    ["Verifying safe candidate 3.6.1...", 7],
    ["Candidate verified: archive 3.3.2 -> 3.6.1", 7],
    ["Creating project backup...", 4],
    ["Backup created successfully.", 4],
    // "updating" does not hold the word "update"
    ["Updating archive 3.3.2 -> 3.6.1...", 1],
    ["Updated archive from ^3.3.0 to ^3.6.1 in pubspec.yaml.", 5],
    ["Running flutter pub get...", 6],
    ["flutter pub get completed successfully.", 7],
    ["Running flutter analyze...", 7],
    ["Verification failed. Rolling back changes...", 1],
    ["Fix 2 of 3: checking archive...", 3],
    ["Resolving dependencies...", 6],
    ["Taking a SNAPSHOT", 4],
    ["Looking at the candidate", 2],
  ])("%j is stage %i", (status, stage) => {
    expect(doctorFixStageOf(status)).toBe(stage);
  });
});

describe("safeFixesOfIssue", () => {
  it("reads every candidate line and passes over the others", () => {
    const issue = dependencyIssue([
      "archive: 3.3.2 -> 3.6.1",
      "  win32 :5.5.0->5.5.4  ",
      "no arrow here: 1.0.0 2.0.0",
      "",
      "spaced name: 1.0 -> 2.0",
      "two: words 1.0 -> 2.0",
    ]);
    expect(safeFixesOfIssue(issue)).toEqual([
      {
        issueId: "root_dependency_compatibility",
        fixType: "dependency_update",
        packageName: "archive",
        currentVersion: "3.3.2",
        candidateVersion: "3.6.1",
        description: "archive: 3.3.2 -> 3.6.1",
      },
      {
        issueId: "root_dependency_compatibility",
        fixType: "dependency_update",
        packageName: "win32",
        currentVersion: "5.5.0",
        candidateVersion: "5.5.4",
        description: "win32 :5.5.0->5.5.4",
      },
      {
        issueId: "root_dependency_compatibility",
        fixType: "dependency_update",
        packageName: "spaced name",
        currentVersion: "1.0",
        candidateVersion: "2.0",
        description: "spaced name: 1.0 -> 2.0",
      },
    ]);
  });

  it.each([
    ["no fix available", { fix_available: false }],
    ["another fix type", { fix_type: "pub_get" }],
    ["no description", { fix_description: null }],
    [
      "the doctor's plain sentence",
      {
        fix_description:
          "No directly declared dependency has been validated as a safe targeted update. Transitive dependencies may be affected, but Safe Fix only updates direct dependencies.",
      },
    ],
  ])("gives nothing for %s", (_name, overrides) => {
    const issue = { ...dependencyIssue(["archive: 3.3.2 -> 3.6.1"]), ...overrides };
    expect(safeFixesOfIssue(issue)).toEqual([]);
  });

  it("collects the candidates of every issue of a report, and none without one", () => {
    const report = doctorReport([
      dependencyIssue(["archive: 3.3.2 -> 3.6.1"]),
      doctorIssue(),
      { ...dependencyIssue(["get: 4.6.5 -> 4.6.6"]), id: "other" },
    ]);
    expect(safeDoctorFixesOf(report).map((fix) => fix.packageName)).toEqual(["archive", "get"]);
    expect(safeDoctorFixesOf(null)).toEqual([]);
  });
});

describe("fix buttons", () => {
  it.each([
    ["dependency_update", "Apply Safe Fix"],
    ["guided_agp_upgrade", "Guided Fix"],
    ["guided_gradle_upgrade", "Guided Fix"],
    ["pub_get", "Fix Problem"],
    ["android_configuration", "Fix Problem"],
  ])("%s is labelled %s", (fixType, label) => {
    expect(fixButtonLabel(fixType)).toBe(label);
  });

  it("proposes the first candidate of a dependency update", () => {
    const issue = dependencyIssue(["archive: 3.3.2 -> 3.6.1", "get: 4.6.5 -> 4.6.6"]);
    expect(confirmationForIssue(issue)).toEqual({
      fixType: "dependency_update",
      packageName: "archive",
      candidateVersion: "3.6.1",
      currentVersion: "3.3.2",
      description: "archive: 3.3.2 -> 3.6.1",
    });
  });

  it("proposes the guided AGP upgrade with the versions the doctor names", () => {
    expect(confirmationForIssue(agpIssue())).toEqual({
      fixType: "guided_agp_upgrade",
      packageName: "",
      candidateVersion: "8.11.1",
      currentVersion: "7.3.0",
      description: agpIssue().fix_description,
    });
  });

  it.each([
    ["a fix type without a back-end action", { fix_type: "android_configuration" }],
    ["a dependency update without a candidate line", { fix_description: "Update it." }],
    ["an issue without a fix", { fix_available: false }],
  ])("proposes nothing for %s", (_name, overrides) => {
    const issue = { ...dependencyIssue(["archive: 3.3.2 -> 3.6.1"]), ...overrides };
    expect(confirmationForIssue(issue)).toBeNull();
  });
});
