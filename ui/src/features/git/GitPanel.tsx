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

export type ChangeRow =
  | { kind: "label"; text: string }
  | { kind: "change"; change: GitChange; staged: boolean; letter: string; title: string };

// The pairs git gives an unmerged path; it is resolved by staging it.
const unmergedStatuses = new Set(["DD", "AU", "UD", "UA", "DU", "AA", "UU"]);

// The change list as rows: the staged changes under their own label, then those not staged. A
// file staged and edited again shows in both, each row with its own letter.
export function changeRows(changes: readonly GitChange[]): ChangeRow[] {
  const staged: ChangeRow[] = [];
  const unstaged: ChangeRow[] = [];
  const row = (change: GitChange, inIndex: boolean, letter: string, title: string) =>
    ({ kind: "change", change, staged: inIndex, letter, title }) as const;
  for (const change of changes) {
    const { index, worktree, status } = change;
    if (status === "??") {
      unstaged.push(row(change, false, "??", "Untracked"));
    } else if (unmergedStatuses.has(status)) {
      unstaged.push(row(change, false, status, "Conflict"));
    } else if (index === "" && worktree === "") {
      unstaged.push(row(change, false, status || "M", ""));
    } else {
      if (index !== "") {
        staged.push(row(change, true, index, "Staged"));
      }
      if (worktree !== "") {
        unstaged.push(row(change, false, worktree, "Not staged"));
      }
    }
  }
  const group = (label: string, members: ChangeRow[]): ChangeRow[] =>
    members.length === 0
      ? []
      : [{ kind: "label", text: `${label} (${members.length})` }, ...members];
  return [...group("Staged Changes", staged), ...group("Changes", unstaged)];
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

// What a row's button does, given the row's path.
interface RowAction {
  title: string;
  icon: typeof Check;
  act: (git: SourceControl, path: string, discard: (path: string) => Promise<void>) => unknown;
}

// The actions of a section's rows: a staged row can be unstaged; a row not staged can be staged
// or discarded (an untracked file is then removed).
const sectionActions: Record<"staged" | "unstaged", readonly RowAction[]> = {
  staged: [
    { title: "Unstage", icon: Minus, act: (git, path) => git.runGitAction("git_unstage", path) },
  ],
  unstaged: [
    { title: "Stage", icon: Check, act: (git, path) => git.runGitAction("git_stage", path) },
    { title: "Discard", icon: Trash2, act: (_git, path, discard) => discard(path) },
  ],
};

interface ChangeItemProps {
  row: Extract<ChangeRow, { kind: "change" }>;
  top: number;
  git: SourceControl;
  discard: (path: string) => Promise<void>;
}

// One change, in either section, with its section's actions.
function ChangeItem({ row, top, git, discard }: ChangeItemProps) {
  const { change, staged, letter, title } = row;
  return (
    <div className={`git-change${staged ? " git-change-is-staged" : ""}`} style={{ top }}>
      <strong
        className={`git-change-status ${staged ? "git-change-staged" : "git-change-unstaged"}`}
        title={title || undefined}
      >
        {letter}
      </strong>
      <ChangePath path={change.path} />
      <span className="git-change-actions">
        {sectionActions[staged ? "staged" : "unstaged"].map(
          ({ title: action, icon: Icon, act }) => (
            <button
              key={action}
              type="button"
              className="icon-button"
              title={action}
              aria-label={action}
              onClick={() => void act(git, change.path, discard)}
            >
              <Icon size={13} />
            </button>
          ),
        )}
      </span>
    </div>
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
  const rows = useMemo(() => changeRows(gitStatus?.changes ?? []), [gitStatus]);
  // Only the rows in view are in the page: a repository may have tens of thousands of changes.
  const rowsLayout = useMemo(() => uniformRows(rows, changeRowHeight), [rows]);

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
          {/* A failed action keeps the repository view; cloning is no answer to it. */}
          {gitStatus === null && cloneButton}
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

          {rows.length === 0 ? (
            <>
              <div className="git-section-label">Changes</div>
              <div className="git-clean">Working tree clean</div>
            </>
          ) : (
            <WindowedList
              className="git-changes"
              layout={rowsLayout}
              renderRow={(row: ChangeRow, top) =>
                row.kind === "label" ? (
                  <div
                    key={row.text}
                    className="git-section-label git-change-group"
                    style={{ top }}
                  >
                    {row.text}
                  </div>
                ) : (
                  <ChangeItem
                    key={`${row.staged ? "staged" : "changes"}:${row.change.path}`}
                    row={row}
                    top={top}
                    git={git}
                    discard={discard}
                  />
                )
              }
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
