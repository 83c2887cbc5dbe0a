import { useCallback, useEffect, useRef, useState } from "react";

import { describeError } from "../../base/describeError";
import type { GitStatus } from "../../bridge";
import { invoke } from "../../bridge";

export type GitFileCommand = "git_stage" | "git_unstage" | "git_discard";
export type GitRemoteCommand = "git_pull" | "git_push";

export interface SourceControl {
  gitStatus: GitStatus | null;
  gitLoading: boolean;
  gitError: string | null;
  commitMessage: string;
  setCommitMessage: (message: string) => void;
  refreshGitStatus: () => Promise<void>;
  runGitAction: (command: GitFileCommand, filePath: string) => Promise<void>;
  runRemoteGitAction: (command: GitRemoteCommand) => Promise<void>;
  commitChanges: () => Promise<void>;
  initializeGit: () => Promise<void>;
  // The page wrote project files (a save, a Replace All): the status shown is stale.
  projectFilesChanged: () => void;
}

// The source control panel's state, owned by the shell: the last Git status of the project
// and the actions on it, each followed by a fresh status when it succeeded. `onFilesChanged`
// hears which files an action rewrote, made or removed in the project (a discard: that file;
// a pull: any, null).
export function useSourceControl(
  projectPath: string | null,
  gitPanelSelected: boolean,
  onFilesChanged?: (paths: string[] | null) => void,
): SourceControl {
  const [gitStatus, setGitStatus] = useState<GitStatus | null>(null);
  const [gitLoading, setGitLoading] = useState(false);
  const [gitError, setGitError] = useState<string | null>(null);
  const [commitMessage, setCommitMessage] = useState("");

  const refreshGitStatus = useCallback(async () => {
    if (projectPath === null) {
      setGitStatus(null);
      setGitError(null);
      return;
    }
    setGitLoading(true);
    setGitError(null);
    try {
      setGitStatus(await invoke("git_status", { projectPath }));
    } catch (error) {
      setGitStatus(null);
      setGitError(describeError(error));
    } finally {
      setGitLoading(false);
    }
  }, [projectPath]);

  // Runs one action, then reloads the status; a failure shows instead of the reload.
  const act = useCallback(
    async (action: (path: string) => Promise<unknown>) => {
      if (projectPath === null) {
        return false;
      }
      setGitError(null);
      try {
        await action(projectPath);
      } catch (error) {
        setGitError(describeError(error));
        return false;
      }
      await refreshGitStatus();
      return true;
    },
    [projectPath, refreshGitStatus],
  );

  const filesChanged = useRef(onFilesChanged);
  useEffect(() => {
    filesChanged.current = onFilesChanged;
  });

  const runGitAction = useCallback(
    async (command: GitFileCommand, filePath: string) => {
      const done = await act((path) => invoke(command, { projectPath: path, filePath }));
      if (done && command === "git_discard") {
        filesChanged.current?.([filePath]);
      }
    },
    [act],
  );

  const runRemoteGitAction = useCallback(
    async (command: GitRemoteCommand) => {
      const done = await act((path) => invoke(command, { projectPath: path }));
      if (done && command === "git_pull") {
        filesChanged.current?.(null);
      }
    },
    [act],
  );

  const commitChanges = useCallback(async () => {
    const message = commitMessage.trim();
    if (projectPath === null || message === "") {
      return;
    }
    setGitError(null);
    try {
      await invoke("git_commit", { projectPath, message });
    } catch (error) {
      setGitError(describeError(error));
      return;
    }
    setCommitMessage("");
    await refreshGitStatus();
  }, [commitMessage, projectPath, refreshGitStatus]);

  const initializeGit = useCallback(async () => {
    await act((path) => invoke("git_init", { projectPath: path }));
  }, [act]);

  // Selecting the panel, or another project while it is selected, reloads the status.
  const refreshRef = useRef(refreshGitStatus);
  const selectedRef = useRef(gitPanelSelected);
  useEffect(() => {
    refreshRef.current = refreshGitStatus;
    selectedRef.current = gitPanelSelected;
  });
  useEffect(() => {
    if (gitPanelSelected) {
      void refreshRef.current();
    }
  }, [gitPanelSelected, projectPath]);

  // A hidden panel reloads when it is selected anyway.
  const projectFilesChanged = useCallback(() => {
    if (selectedRef.current) {
      void refreshRef.current();
    }
  }, []);

  return {
    gitStatus,
    gitLoading,
    gitError,
    commitMessage,
    setCommitMessage,
    refreshGitStatus,
    runGitAction,
    runRemoteGitAction,
    commitChanges,
    initializeGit,
    projectFilesChanged,
  };
}
