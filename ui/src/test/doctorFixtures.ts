// Doctor answers shaped as the back end writes them.
import type { DoctorIssue, DoctorReport } from "../bridge";

export function doctorIssue(overrides: Partial<DoctorIssue> = {}): DoctorIssue {
  return {
    id: "android_build",
    severity: "error",
    category: "Android",
    title: "Android build configuration issue",
    message: "Gradle or Android Gradle Plugin reported a build failure.",
    evidence: ["Gradle/Android build failure detected in Flutter output."],
    affected_packages: [],
    recommendation: "Check Gradle, Android Gradle Plugin, Java and compileSdk compatibility.",
    fix_available: false,
    fix_type: "none",
    fix_package: null,
    fix_version: null,
    fix_command: null,
    fix_description: null,
    requires_confirmation: true,
    ...overrides,
  };
}

// The consolidated dependency issue with the doctor's candidate lines.
export function dependencyIssue(lines: string[]): DoctorIssue {
  const [first] = lines;
  const [, pkg, , version] = /^(\S+): (\S+) -> (\S+)$/.exec(first ?? "") ?? [];
  return doctorIssue({
    id: "root_dependency_compatibility",
    category: "Root Cause",
    title: "Dependency compatibility is blocking the build",
    message:
      "One or more resolved dependency versions use APIs that are incompatible with the current Flutter/Dart SDK.",
    evidence: ["archive: resolved version `3.3.2`."],
    affected_packages: ["archive 3.3.2"],
    recommendation:
      "Review the affected package versions and apply only targeted, compatible dependency updates. Avoid blindly upgrading the entire dependency graph.",
    fix_available: true,
    fix_type: "dependency_update",
    fix_package: pkg ?? null,
    fix_version: version ?? null,
    fix_description: lines.join("\n"),
  });
}

export function agpIssue(): DoctorIssue {
  return doctorIssue({
    id: "agp_version_too_old",
    title: "Android Gradle Plugin version is too old",
    message:
      "This project uses Android Gradle Plugin 7.3.0, but the installed Flutter SDK requires Android Gradle Plugin 8.11.1 or newer.",
    recommendation:
      "Upgrade the Android Gradle Plugin to a Flutter-compatible version before running the Android build again.",
    fix_available: true,
    fix_type: "guided_agp_upgrade",
    fix_version: "8.11.1",
    fix_description:
      "Update the com.android.application plugin in android/settings.gradle.kts from 7.3.0 to 8.11.1 or newer. Halbor Studio will guide you through the change but will not modify the project automatically.",
  });
}

export function doctorReport(issues: DoctorIssue[]): DoctorReport {
  const count = (severity: string) => issues.filter((issue) => issue.severity === severity).length;
  return {
    healthy: count("error") === 0 && count("warning") === 0,
    errors: count("error"),
    warnings: count("warning"),
    info: count("info"),
    issues,
  };
}
