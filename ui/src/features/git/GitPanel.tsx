import {
  Check,
  CircleAlert,
  Download,
  GitCommitHorizontal,
  Minus,
  RefreshCw,
  Trash2,
  Upload,
} from "lucide-react";
import { useMemo } from "react";

import { uniformRows } from "../../base/windowedRows";
import type { GitChange } from "../../bridge";
import { askToConfirm } from "../dialog";
import { WindowedList } from "../lists";

import type { SourceControl } from "./useSourceControl";
import "./GitPanel.css";

interface GitPanelProps {
  git: SourceControl;
  projectPath: string | null;
  openCloneDialog: () => void;
}

const changeRowHeight = 28;

// Git's two columns apart, the staged letter before the unstaged one, so that a staged and an
// unstaged change no longer look alike.
function ChangeStatus({ change }: { change: GitChange }) {
  const { index, worktree } = change;
  if (change.status === "??" || (index === "" && worktree === "")) {
    return (
      <strong
        className="git-change-status"
        title={change.status === "??" ? "Untracked" : undefined}
      >
        {change.status || "M"}
      </strong>
    );
  }
  const title =
    index !== "" && worktree !== ""
      ? "Staged, with further changes not staged"
      : index !== ""
        ? "Staged"
        : "Not staged";
  return (
    <strong className="git-change-status" title={title}>
      {index !== "" && <span className="git-change-staged">{index}</span>}
      {worktree !== "" && <span className="git-change-unstaged">{worktree}</span>}
    </strong>
  );
}

// A long path is cut in its folders, never in the file's own name.
function ChangePath({ path }: { path: string }) {
  const cut = path.lastIndexOf("/") + 1;
  return (
    <span className="git-change-path" title={path}>
      {cut > 0 && <span className="git-change-folder">{path.slice(0, cut)}</span>}
      <span className="git-change-name">{path.slice(cut)}</span>
    </span>
  );
}

// Branch and changed files of the open project, with pull, push, stage, unstage, discard,
// commit, initialise and clone.
export function GitPanel({ git, projectPath, openCloneDialog }: GitPanelProps) {
  const { gitStatus, gitError, gitLoading } = git;
  const cloneButton = (
    <button type="button" className="secondary-button git-block-button" onClick={openCloneDialog}>
      Clone Repository
    </button>
  );
  const discard = async (path: string) => {
    const question = `Discard changes to ${path}?`;
    if (
      await askToConfirm({
        title: "Discard Changes",
        message: question,
        confirmLabel: "Discard",
        danger: true,
      })
    ) {
      await git.runGitAction("git_discard", path);
    }
  };
  const changes = useMemo(() => gitStatus?.changes ?? [], [gitStatus]);
  // Only the rows in view are in the page: a repository may have tens of thousands of changes.
  const changeRows = useMemo(() => uniformRows(changes, changeRowHeight), [changes]);

  return (
    <div className="sidebar-panel-content git-sidebar-panel">
      <div className="git-panel-header">
        <div className="git-panel-title">
          <strong>Source Control</strong>
          <span>{gitStatus?.branch ? `Branch: ${gitStatus.branch}` : "Git"}</span>
        </div>
        <button
          type="button"
          className="icon-button"
          title="Refresh Git status"
          aria-label="Refresh Git status"
          onClick={() => void git.refreshGitStatus()}
        >
          <RefreshCw size={14} className={gitLoading ? "spin" : undefined} aria-busy={gitLoading} />
        </button>
      </div>

      {gitError !== null && (
        <div className="git-block">
          <div className="git-error">
            <CircleAlert size={14} />
            <span>{gitError}</span>
          </div>
          {cloneButton}
        </div>
      )}

      {projectPath === null && gitError === null && (
        <div className="git-block">
          <p>No project is open. Clone a repository to get started.</p>
          {cloneButton}
        </div>
      )}

      {gitStatus !== null && !gitStatus.is_repo && (
        <div className="git-block">
          <p>This project is not a Git repository.</p>
          <button
            type="button"
            className="primary-button git-block-button"
            onClick={() => void git.initializeGit()}
          >
            Initialize Repository
          </button>
          {cloneButton}
        </div>
      )}

      {gitStatus !== null && gitStatus.is_repo && (
        <>
          <div className="git-actions">
            <button
              type="button"
              className="secondary-button"
              title="Pull"
              onClick={() => void git.runRemoteGitAction("git_pull")}
            >
              <Download size={14} /> Pull
            </button>
            <button
              type="button"
              className="secondary-button"
              title="Push"
              onClick={() => void git.runRemoteGitAction("git_push")}
            >
              <Upload size={14} /> Push
            </button>
          </div>

          <div className="git-section-label">
            Changes{changes.length > 0 ? ` (${changes.length})` : ""}
          </div>
          {changes.length === 0 ? (
            <div className="git-clean">Working tree clean</div>
          ) : (
            <WindowedList
              className="git-changes"
              layout={changeRows}
              renderRow={(change: GitChange, top) => (
                <div key={change.path} className="git-change" style={{ top }}>
                  <ChangeStatus change={change} />
                  <ChangePath path={change.path} />
                  <span className="git-change-actions">
                    <button
                      type="button"
                      className="icon-button"
                      title="Stage"
                      aria-label="Stage"
                      onClick={() => void git.runGitAction("git_stage", change.path)}
                    >
                      <Check size={13} />
                    </button>
                    <button
                      type="button"
                      className="icon-button"
                      title="Unstage"
                      aria-label="Unstage"
                      onClick={() => void git.runGitAction("git_unstage", change.path)}
                    >
                      <Minus size={13} />
                    </button>
                    <button
                      type="button"
                      className="icon-button"
                      title="Discard"
                      aria-label="Discard"
                      onClick={() => void discard(change.path)}
                    >
                      <Trash2 size={13} />
                    </button>
                  </span>
                </div>
              )}
            />
          )}

          <div className="git-commit-row">
            <input
              value={git.commitMessage}
              placeholder="Commit message"
              aria-label="Commit message"
              onChange={(event) => git.setCommitMessage(event.target.value)}
            />
            <button
              type="button"
              className="git-commit-button"
              title="Commit"
              aria-label="Commit"
              disabled={git.commitMessage.trim() === ""}
              onClick={() => void git.commitChanges()}
            >
              <GitCommitHorizontal size={15} />
            </button>
          </div>
        </>
      )}
    </div>
  );
}
