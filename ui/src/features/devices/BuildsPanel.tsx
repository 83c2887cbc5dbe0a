import { Check, CircleAlert, Hammer } from "lucide-react";

import type { BuildMode, Builds, BuildTarget } from "./useBuilds";
import "./DevicesPanel.css";

const modes: BuildMode[] = ["debug", "profile", "release"];
const targets: [BuildTarget, string][] = [
  ["apk", "Build APK"],
  ["appbundle", "Build App Bundle"],
  ["web", "Build Web"],
  ["windows", "Build Windows"],
];

// Flutter builds: the mode, the four targets, and the last build's status and artifact.
export function BuildsPanel({ builds }: { builds: Builds }) {
  const { buildMode, buildRunning, buildStatus, buildError, buildArtifact } = builds;
  return (
    <div className="sidebar-panel-content builds-sidebar-panel">
      <div className="side-panel-heading">
        <Hammer size={15} />
        <strong>Build</strong>
      </div>

      <div className="builds-group-label">Flutter mode</div>
      <div className="build-modes">
        {modes.map((mode) => (
          <button
            key={mode}
            type="button"
            className={`build-mode${mode === buildMode ? " selected" : ""}`}
            aria-pressed={mode === buildMode}
            onClick={() => builds.setBuildMode(mode)}
          >
            {mode}
          </button>
        ))}
      </div>

      <div className="builds-group-label">Targets</div>
      <div className="build-targets">
        {targets.map(([target, label]) => (
          <button
            key={target}
            type="button"
            className="secondary-button build-target"
            disabled={buildRunning}
            onClick={() => void builds.runBuild(target)}
          >
            {label}
          </button>
        ))}
      </div>

      {buildStatus !== null && (
        <div className={`build-status${buildError !== null ? " error" : ""}`} role="status">
          {buildError !== null ? <CircleAlert size={14} /> : <Check size={14} />}
          <span>{buildError ?? buildStatus}</span>
        </div>
      )}
      {buildArtifact !== null && (
        <div className="build-artifact" title={buildArtifact}>
          Artifact: {buildArtifact}
        </div>
      )}
    </div>
  );
}
