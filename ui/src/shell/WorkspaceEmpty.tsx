import { FolderOpen, GitBranch } from "lucide-react";

interface WorkspaceEmptyProps {
  handleOpenProject: () => void;
  openCloneDialog: () => void;
}

export function WorkspaceEmpty({ handleOpenProject, openCloneDialog }: WorkspaceEmptyProps) {
  return (
    <div className="workspace-empty">
      <h2>No project opened</h2>
      <p>Open a local project to start working.</p>
      <div className="workspace-empty-actions">
        <button type="button" className="primary-button" onClick={handleOpenProject}>
          <FolderOpen size={15} /> Open Project
        </button>
        <button type="button" className="secondary-button" onClick={openCloneDialog}>
          <GitBranch size={15} /> Clone Repository
        </button>
      </div>
    </div>
  );
}
