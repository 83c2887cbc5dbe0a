import { ChevronDown, FolderOpen, RefreshCw } from "lucide-react";

import type { FileEntry } from "../../bridge";
import { WindowedList } from "../lists";

import { FileTreeItem, useFileTreeLayout } from "./FileTree";
import type { FileTreeRow } from "./FileTree";
import "./ExplorerPanel.css";

interface ExplorerPanelProps {
  projectPath: string | null;
  projectName: string | null;
  projectFiles: FileEntry[];
  projectFilesLoading: boolean;
  expandedFolders: string[];
  folderContents: Record<string, FileEntry[]>;
  activePath: string | null;
  handleOpenFile: (entry: FileEntry) => void;
  handleOpenProject: () => void;
  openCloneDialog: () => void;
}

// The project's files under a fixed root row, or a way in when no project is open.
export function ExplorerPanel(props: ExplorerPanelProps) {
  if (props.projectPath === null) {
    return (
      <div className="explorer-empty-state">
        <div className="explorer-empty-icon">
          <FolderOpen size={24} />
        </div>
        <strong>No project open</strong>
        <p>Open an existing project or clone one from Git.</p>
        <button type="button" className="primary-button" onClick={props.handleOpenProject}>
          Open Project
        </button>
        <button type="button" className="secondary-button" onClick={props.openCloneDialog}>
          Clone Repository
        </button>
      </div>
    );
  }
  if (props.projectFilesLoading) {
    return (
      <div className="explorer-loading">
        <RefreshCw size={14} className="spin" />
        <span>Loading project files...</span>
      </div>
    );
  }
  return <FileList {...props} />;
}

// The root row, then the tree's rows; only those in view are in the page, so a folder of
// tens of thousands of entries opens and scrolls as a small one does.
function FileList(props: ExplorerPanelProps) {
  const layout = useFileTreeLayout(props.projectFiles, props.expandedFolders, props.folderContents);
  return (
    <div className="file-list" role="tree" aria-label="Project files">
      <div className="file-root">
        <ChevronDown size={14} />
        <FolderOpen size={15} className="file-item-folder" />
        <strong>{props.projectName ?? "Project"}</strong>
      </div>
      <WindowedList
        className="file-rows"
        layout={layout}
        renderRow={(row: FileTreeRow, top) => (
          <FileTreeItem
            key={row.entry.path}
            row={row}
            top={top}
            activePath={props.activePath}
            handleOpenFile={props.handleOpenFile}
          />
        )}
      />
    </div>
  );
}
