import { Check, ChevronDown, FileCode, Folder, FolderOpen, RefreshCw } from "lucide-react";
import type { ReactNode, RefObject } from "react";

import type { SidebarPanel } from "../../base/workbench";
import type { FileEntry } from "../../bridge";
import "./SidePanels.css";

interface SidePanelsProps {
  activeSidebarPanel: SidebarPanel;
  projectPath: string | null;
  projectName: string | null;
  projectFiles: FileEntry[];
  projectFilesLoading: boolean;
  workspacePreparing: boolean;
  workspacePreparationStep: string;
  settingsPanel: ReactNode;
  // The search panel's input, which Ctrl+Shift+F focuses.
  searchInputRef: RefObject<HTMLInputElement | null>;
}

const panelTitles: Record<SidebarPanel, string> = {
  explorer: "Explorer",
  search: "Search",
  git: "Source Control",
  devices: "Devices",
  builds: "Build",
  settings: "Settings",
};

// Stand-in until the side panels land: the explorer's top level, the settings panel, and the
// footer with the workspace preparation.
export function SidePanels(props: SidePanelsProps) {
  const { activeSidebarPanel: panel, projectPath } = props;
  let body: ReactNode;
  if (panel === "settings") {
    body = props.settingsPanel;
  } else if (panel === "explorer" && projectPath !== null) {
    body = props.projectFilesLoading ? (
      <div className="sidebar-panel-note">
        <RefreshCw size={13} className="spin" /> Loading project files...
      </div>
    ) : (
      <div className="file-list">
        <div className="file-root">
          <ChevronDown size={14} />
          <FolderOpen size={14} />
          <strong>{props.projectName ?? "Project"}</strong>
        </div>
        {props.projectFiles.map((entry) => (
          <div key={entry.path} className="file-item" title={entry.path}>
            <span className="file-item-spacer" />
            {entry.is_dir ? <Folder size={14} /> : <FileCode size={14} />}
            <span className="file-item-name">{entry.name}</span>
          </div>
        ))}
      </div>
    );
  } else {
    body = (
      <div className="sidebar-panel-content">
        <div className="sidebar-panel-header">
          <span>{panelTitles[panel]}</span>
        </div>
      </div>
    );
  }

  const failed =
    !props.workspacePreparing && props.workspacePreparationStep === "Failed to prepare workspace";
  return (
    <section className="panel project-explorer-panel">
      {body}
      {projectPath !== null && (
        <div
          className={`workspace-background-status ${props.workspacePreparing ? "is-running" : "is-ready"}`}
        >
          {props.workspacePreparing ? (
            <>
              <RefreshCw size={12} className="spin" />
              <span>{props.workspacePreparationStep}</span>
            </>
          ) : failed ? (
            <span>Failed to prepare workspace</span>
          ) : (
            <>
              <Check size={12} />
              <span>Workspace ready</span>
            </>
          )}
        </div>
      )}
    </section>
  );
}
