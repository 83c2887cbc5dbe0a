import { useCallback, useState } from "react";

import { describeError } from "../../base/describeError";
import { dialog, invoke } from "../../bridge";

export interface CloneDialogState {
  cloneDialogOpen: boolean;
  cloneUrl: string;
  setCloneUrl: (url: string) => void;
  cloneDestination: string;
  cloneLoading: boolean;
  cloneError: string | null;
  // Opens the dialog with the last URL and destination and without the last error.
  openCloneDialog: () => void;
  closeCloneDialog: () => void;
  chooseCloneDestination: () => Promise<void>;
  handleCloneRepository: () => Promise<void>;
}

export const missingCloneInput = "Enter a repository URL and choose a destination folder.";

// The clone dialog's state, owned by the shell: clones into a chosen parent folder and
// opens the clone as this window's project.
export function useCloneDialog(openProject: (path: string) => unknown): CloneDialogState {
  const [cloneDialogOpen, setCloneDialogOpen] = useState(false);
  const [cloneUrl, setCloneUrl] = useState("");
  const [cloneDestination, setCloneDestination] = useState("");
  const [cloneLoading, setCloneLoading] = useState(false);
  const [cloneError, setCloneError] = useState<string | null>(null);

  const openCloneDialog = useCallback(() => {
    setCloneError(null);
    setCloneDialogOpen(true);
  }, []);
  const closeCloneDialog = useCallback(() => setCloneDialogOpen(false), []);

  const chooseCloneDestination = useCallback(async () => {
    try {
      const chosen = await dialog.open({
        title: "Choose parent folder for cloned repository",
        directory: true,
        multiple: false,
      });
      if (typeof chosen === "string") {
        setCloneDestination(chosen);
      }
    } catch (error) {
      console.error("Failed to choose clone destination:", error);
    }
  }, []);

  const handleCloneRepository = useCallback(async () => {
    const repositoryUrl = cloneUrl.trim();
    if (repositoryUrl === "" || cloneDestination === "") {
      setCloneError(missingCloneInput);
      return;
    }
    setCloneLoading(true);
    setCloneError(null);
    try {
      const folder = await invoke("git_clone", { repositoryUrl, destination: cloneDestination });
      setCloneDialogOpen(false);
      setCloneUrl("");
      setCloneDestination("");
      await openProject(folder);
    } catch (error) {
      setCloneError(describeError(error));
    } finally {
      setCloneLoading(false);
    }
  }, [cloneDestination, cloneUrl, openProject]);

  return {
    cloneDialogOpen,
    cloneUrl,
    setCloneUrl,
    cloneDestination,
    cloneLoading,
    cloneError,
    openCloneDialog,
    closeCloneDialog,
    chooseCloneDestination,
    handleCloneRepository,
  };
}
