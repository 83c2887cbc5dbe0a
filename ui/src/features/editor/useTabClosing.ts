import { useCallback, useState } from "react";
import type { RefObject } from "react";

import type { EditorTabsStore } from "./editorTabsModel";
import type { CodeEditor } from "./useFileSaving";

export type UnsavedChangesMode = "single" | "all";

interface TabClosingOptions {
  store: EditorTabsStore;
  editorRef: RefObject<CodeEditor | null>;
  handleSaveAll: () => Promise<boolean>;
  saveTabAndClose: (path: string) => Promise<boolean>;
}

export interface TabClosing {
  handleCloseTab: (path: string) => void;
  handleCloseAllFiles: () => void;
  // Close, asking first when there are unsaved changes.
  requestCloseTab: (path: string) => void;
  requestCloseAllFiles: () => void;
  // The unsaved-changes dialog and its three answers.
  unsavedDialogOpen: boolean;
  pendingCloseTabPath: string | null;
  cancelUnsavedChanges: () => void;
  discardUnsavedChanges: () => void;
  saveUnsavedChanges: () => Promise<void>;
}

// Closing tabs, and the unsaved-changes question that stands before closing a dirty one.
export function useTabClosing({
  store,
  editorRef,
  handleSaveAll,
  saveTabAndClose,
}: TabClosingOptions): TabClosing {
  const [unsavedDialogOpen, setUnsavedDialogOpen] = useState(false);
  const [pendingCloseTabPath, setPendingCloseTabPath] = useState<string | null>(null);

  const handleCloseTab = useCallback(
    (path: string) => store.dispatch({ type: "close", path }),
    [store],
  );

  const handleCloseAllFiles = useCallback(() => {
    const { tabs, saving } = store.get();
    if (tabs.length === 0 || saving) {
      return;
    }
    store.dispatch({ type: "closeAll" });
    editorRef.current?.setValue("");
  }, [editorRef, store]);

  const requestCloseTab = useCallback(
    (path: string) => {
      const tab = store.get().tabs.find((open) => open.path === path);
      if (!tab) {
        return;
      }
      if (tab.dirty) {
        setPendingCloseTabPath(path);
        setUnsavedDialogOpen(true);
      } else {
        handleCloseTab(path);
      }
    },
    [handleCloseTab, store],
  );

  const requestCloseAllFiles = useCallback(() => {
    const { tabs } = store.get();
    if (tabs.length === 0) {
      return;
    }
    if (tabs.some((tab) => tab.dirty)) {
      setPendingCloseTabPath(null);
      setUnsavedDialogOpen(true);
    } else {
      handleCloseAllFiles();
    }
  }, [handleCloseAllFiles, store]);

  const cancelUnsavedChanges = useCallback(() => {
    setUnsavedDialogOpen(false);
    setPendingCloseTabPath(null);
  }, []);

  const discardUnsavedChanges = useCallback(() => {
    setUnsavedDialogOpen(false);
    if (pendingCloseTabPath !== null) {
      setPendingCloseTabPath(null);
      handleCloseTab(pendingCloseTabPath);
    } else {
      handleCloseAllFiles();
    }
  }, [handleCloseAllFiles, handleCloseTab, pendingCloseTabPath]);

  const saveUnsavedChanges = useCallback(async () => {
    if (pendingCloseTabPath !== null) {
      setUnsavedDialogOpen(false);
      setPendingCloseTabPath(null);
      await saveTabAndClose(pendingCloseTabPath);
      return;
    }
    if (await handleSaveAll()) {
      setUnsavedDialogOpen(false);
      handleCloseAllFiles();
    }
  }, [handleCloseAllFiles, handleSaveAll, pendingCloseTabPath, saveTabAndClose]);

  return {
    handleCloseTab,
    handleCloseAllFiles,
    requestCloseTab,
    requestCloseAllFiles,
    unsavedDialogOpen,
    pendingCloseTabPath,
    cancelUnsavedChanges,
    discardUnsavedChanges,
    saveUnsavedChanges,
  };
}
