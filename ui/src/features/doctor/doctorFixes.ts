// The page's reading of the doctor's fix proposals: the records of a proposed and a finished
// fix, the candidate lines of a dependency update, the stage shown for a progress sentence,
// and what an issue card's fix button offers.
import type { DoctorIssue, DoctorReport } from "../../bridge";

export interface DoctorFixConfirmation {
  fixType: string;
  packageName: string;
  candidateVersion: string;
  currentVersion: string;
  description: string;
}

export interface SafeDoctorFix {
  issueId: string;
  fixType: string;
  packageName: string;
  currentVersion: string;
  candidateVersion: string;
  description: string;
}

export type DoctorFixOutcome = "completed" | "failed";

export interface DoctorFixResult {
  type: DoctorFixOutcome;
  message: string;
}

export interface DoctorFixBatchResult {
  packageName: string;
  version: string;
  type: DoctorFixOutcome;
  message: string;
}

export const doctorFixStages = [
  "Checking environment",
  "Checking dependency",
  "Checking project",
  "Creating backup",
  "Applying fix",
  "Installing dependencies",
  "Verifying project",
] as const;

// First rule whose words occur in the status wins; the stage can move back.
const stageRules: [number, string[]][] = [
  [7, ["verify", "analy", "complete", "verified"]],
  [6, ["pub get", "install", "resolv", "fetch"]],
  [5, ["apply", "update", "modify", "pubspec"]],
  [4, ["backup", "snapshot"]],
  [3, ["project", "check"]],
  [2, ["dependency", "package", "candidate"]],
];

export function doctorFixStageOf(status: string): number {
  const lowered = status.toLowerCase();
  const rule = stageRules.find(([, words]) => words.some((word) => lowered.includes(word)));
  return rule ? rule[0] : 1;
}

// "{package}: {current} -> {candidate}", blanks allowed around each part.
const candidateLine = /^\s*([^:]+):\s*(\S+)\s*->\s*(\S+)\s*$/;

export function safeFixesOfIssue(issue: DoctorIssue): SafeDoctorFix[] {
  if (!issue.fix_available || issue.fix_type !== "dependency_update" || !issue.fix_description) {
    return [];
  }
  return issue.fix_description.split("\n").flatMap((line) => {
    const match = candidateLine.exec(line);
    if (!match) {
      return [];
    }
    return [
      {
        issueId: issue.id,
        fixType: issue.fix_type,
        packageName: match[1].trim(),
        currentVersion: match[2],
        candidateVersion: match[3],
        description: line.trim(),
      },
    ];
  });
}

export function safeDoctorFixesOf(report: DoctorReport | null): SafeDoctorFix[] {
  return report ? report.issues.flatMap(safeFixesOfIssue) : [];
}

export function isGuidedFixType(fixType: string): boolean {
  return fixType === "guided_gradle_upgrade" || fixType === "guided_agp_upgrade";
}

export function fixButtonLabel(fixType: string): string {
  if (fixType === "dependency_update") {
    return "Apply Safe Fix";
  }
  return fixType.startsWith("guided_") ? "Guided Fix" : "Fix Problem";
}

// The doctor names the version it found in its guided texts: "... from {current} to ...".
const guidedCurrentVersion = /\bfrom (\S+) to\b/;

// What an issue card's fix button proposes, or null when the back end has no action for the
// issue (the button is then shown disabled). A dependency update proposes its first
// candidate, the one the doctor itself names in fix_package and fix_version.
export function confirmationForIssue(issue: DoctorIssue): DoctorFixConfirmation | null {
  if (!issue.fix_available) {
    return null;
  }
  if (issue.fix_type === "dependency_update") {
    const [first] = safeFixesOfIssue(issue);
    return first
      ? {
          fixType: first.fixType,
          packageName: first.packageName,
          candidateVersion: first.candidateVersion,
          currentVersion: first.currentVersion,
          description: first.description,
        }
      : null;
  }
  if (issue.fix_type === "pub_get") {
    return {
      fixType: "pub_get",
      packageName: "",
      candidateVersion: "",
      currentVersion: "",
      description: issue.fix_description ?? issue.recommendation,
    };
  }
  if (isGuidedFixType(issue.fix_type)) {
    const description = issue.fix_description ?? issue.message;
    return {
      fixType: issue.fix_type,
      packageName: "",
      candidateVersion: issue.fix_version ?? "",
      currentVersion: guidedCurrentVersion.exec(description)?.[1] ?? "",
      description,
    };
  }
  return null;
}
