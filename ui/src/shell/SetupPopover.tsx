import { RefreshCw } from "lucide-react";
import { useLayoutEffect, useRef } from "react";

import type { ProjectDetection } from "../bridge";

import type { SetupInputs, SetupSummary } from "./setupStatus";
import { toolInstallHint } from "./setupStatus";

interface SetupPopoverProps {
  inputs: SetupInputs;
  summary: SetupSummary;
  redetectProject: () => void;
  recheckTools: () => void;
}

function detectedRows(detection: ProjectDetection): [string, string][] {
  const rows: [string, string][] = [
    ["Project", detection.project_name],
    ["Framework", detection.framework],
  ];
  const { flutter, android } = detection;
  if (flutter.detected) {
    rows.push(["Flutter SDK", flutter.sdk_version ?? flutter.sdk_path ?? "Not detected"]);
    if (flutter.flutter_sdk_requirement) {
      rows.push(["SDK requirement", flutter.flutter_sdk_requirement]);
    }
  }
  if (android.detected) {
    rows.push(["Android application", android.application_id ?? "Not detected"]);
    rows.push(["Compile SDK", android.compile_sdk ?? "Not detected"]);
  }
  return rows;
}

export function SetupPopover({
  inputs,
  summary,
  redetectProject,
  recheckTools,
}: SetupPopoverProps) {
  const popoverRef = useRef<HTMLDivElement>(null);
  const { projectPath, projectDetection: detection, environmentTools } = inputs;

  // Right-aligned to its button, but never past the window's left edge.
  useLayoutEffect(() => {
    const popover = popoverRef.current;
    if (!popover) {
      return;
    }
    popover.style.right = "0px";
    const overflow = 12 - popover.getBoundingClientRect().left;
    if (overflow > 0) {
      popover.style.right = `${-overflow}px`;
    }
  });

  const subtitle = detection
    ? detection.project_type
    : projectPath !== null
      ? "Detecting project type"
      : "No project opened";

  return (
    <div
      ref={popoverRef}
      className="statusbar-diagnostics-popover"
      role="dialog"
      aria-label="Project setup status"
    >
      <div className="setup-header">
        <div className="setup-heading">
          <strong>Project setup</strong>
          <span className="setup-subtitle">{subtitle}</span>
        </div>
        <div className="setup-header-actions">
          <button
            type="button"
            className="setup-icon-button"
            title="Re-detect project configuration"
            aria-label="Re-detect project configuration"
            disabled={projectPath === null || inputs.projectDetectionLoading}
            onClick={redetectProject}
          >
            <RefreshCw size={13} className={inputs.projectDetectionLoading ? "spin" : undefined} />
          </button>
          <button
            type="button"
            className="setup-icon-button"
            title="Check required development tools"
            aria-label="Check required development tools"
            disabled={!detection?.project_type || inputs.environmentLoading}
            onClick={recheckTools}
          >
            <RefreshCw size={13} className={inputs.environmentLoading ? "spin" : undefined} />
          </button>
        </div>
      </div>

      {projectPath !== null && (
        <div className="setup-path" title={projectPath}>
          {projectPath}
        </div>
      )}

      {inputs.projectDetectionError !== null && (
        <div className="setup-warning">
          Project detection failed: {inputs.projectDetectionError}
        </div>
      )}
      {inputs.environmentError !== null && (
        <div className="setup-warning">Environment check failed: {inputs.environmentError}</div>
      )}
      {detection?.status === "unknown" && (
        <div className="setup-warning">
          Project type was not recognized. Check for a supported manifest such as package.json,
          pyproject.toml, pom.xml, or pubspec.yaml.
        </div>
      )}

      {detection && detection.messages.length > 0 && (
        <div className="setup-messages">
          {detection.messages.map((message, index) => (
            <p key={index}>{message}</p>
          ))}
        </div>
      )}

      {detection?.status === "detected" && (
        <section className="setup-section">
          <div className="setup-section-title">Detected configuration</div>
          <dl className="setup-rows">
            {detectedRows(detection).map(([label, value]) => (
              <div key={label} className="setup-row">
                <dt>{label}</dt>
                <dd title={value}>{value}</dd>
              </div>
            ))}
          </dl>
        </section>
      )}

      <section className="setup-section">
        <div className="setup-section-title">Required development tools</div>
        {inputs.environmentLoading ? (
          <p className="setup-note">Checking tools for this project...</p>
        ) : environmentTools.length > 0 ? (
          <div className="setup-tools">
            {environmentTools.map((tool, index) => (
              <div key={`${tool.name}-${index}`} className="setup-tool">
                <div className="setup-tool-line">
                  <span className="setup-tool-name">{tool.name}</span>
                  <span className={tool.installed ? "setup-tool-installed" : "setup-tool-missing"}>
                    {tool.installed ? (tool.version ?? "Installed") : "Not installed"}
                  </span>
                </div>
                <div className="setup-tool-detail">
                  {tool.installed ? tool.detail : toolInstallHint(tool.name)}
                </div>
              </div>
            ))}
          </div>
        ) : (
          <p className="setup-note">
            {projectPath !== null
              ? "No runtime checks are available until a supported project type is detected."
              : "Open a project to detect its framework and check required tools."}
          </p>
        )}
      </section>

      {summary.missingTools.length > 0 && (
        <div className="setup-warning">
          This project may not run until the missing tools are installed.
        </div>
      )}
    </div>
  );
}
