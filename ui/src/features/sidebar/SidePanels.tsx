import { Check, RefreshCw } from "lucide-react";
import type { ReactNode } from "react";

import type { SidebarPanel } from "../../base/workbench";
import "./SidePanels.css";

interface SidePanelsProps {
  activeSidebarPanel: SidebarPanel;
  projectPath: string | null;
  workspacePreparing: boolean;
  workspacePreparationStep: string;
  // The six panels; the host shows the selected one.
  panels: Record<SidebarPanel, ReactNode>;
}

// The side panel host: the selected panel and, while a project is open, the footer with the
// state of the workspace preparation.
export function SidePanels(props: SidePanelsProps) {
  const { activeSidebarPanel, projectPath } = props;
  const failed =
    !props.workspacePreparing && props.workspacePreparationStep === "Failed to prepare workspace";
  return (
    <section className="panel project-explorer-panel">
      {props.panels[activeSidebarPanel]}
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
