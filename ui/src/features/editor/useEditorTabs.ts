import { useCallback, useRef, useState, useSyncExternalStore } from "react";
import type { RefObject } from "react";

import type { CurrentView } from "../../base/workbench";

import type { EditorTab } from "./editorPaths";
import { createEditorTabsStore } from "./editorTabsModel";
import { useFileOpening } from "./useFileOpening";
import type { FileOpening } from "./useFileOpening";
import { useFileSaving } from "./useFileSaving";
import type { CodeEditor, FileSaving } from "./useFileSaving";
import { useTabClosing } from "./useTabClosing";
import type { TabClosing, UnsavedChangesMode } from "./useTabClosing";

interface EditorTabsOptions {
  projectPath: string | null;
  setCurrentView: (view: CurrentView) => void;
  // Told after each file the editor wrote.
  onFileWritten?: (path: string) => void;
}

export interface EditorTabs extends FileOpening, FileSaving, TabClosing {
  openTabs: EditorTab[];
  activeTab: string | null;
  setActiveTab: (path: string | null) => void;
  activeEditorTab: EditorTab | null;
  isSaving: boolean;
  editorRef: RefObject<CodeEditor | null>;
  // Where the keyboard was when the user last asked for a tab; the editor takes the keyboard
  // only while it is still there.
  focusClaimRef: RefObject<Element | null>;
  handleEditorChange: (value?: string) => void;
  // The next tab to the right (or left), wrapping around.
  cycleTab: (backwards: boolean) => void;
  closeActiveTab: () => void;
  // Drops every tab without asking (a project opening).
  dropAllTabs: () => void;
  // How many times the code editor has mounted, and the call that counts a mount.
  editorMountCount: number;
  handleEditorMount: () => void;
  unsavedFileCount: number;
  unsavedDialogMode: UnsavedChangesMode;
}

// Open tabs over the one code editor: the tab model, and the opening, saving and closing of
// files on it.
export function useEditorTabs({
  projectPath,
  setCurrentView,
  onFileWritten,
}: EditorTabsOptions): EditorTabs {
  const [store] = useState(createEditorTabsStore);
  const { tabs, activeTab, saving } = useSyncExternalStore(store.subscribe, store.get);
  const editorRef = useRef<CodeEditor | null>(null);
  const focusClaimRef = useRef<Element | null>(null);
  const claimFocus = useCallback(() => {
    focusClaimRef.current = document.activeElement;
  }, []);
  const [editorMountCount, setEditorMountCount] = useState(0);
  const handleEditorMount = useCallback(() => setEditorMountCount((count) => count + 1), []);

  const opening = useFileOpening({ store, projectPath, setCurrentView, claimFocus });
  const fileSaving = useFileSaving({ store, editorRef, projectPath, onFileWritten });
  const closing = useTabClosing({
    store,
    editorRef,
    handleSaveAll: fileSaving.handleSaveAll,
    saveTabAndClose: fileSaving.saveTabAndClose,
  });

  const setActiveTab = useCallback(
    (path: string | null) => {
      claimFocus();
      store.dispatch({ type: "activate", path });
    },
    [claimFocus, store],
  );
  const handleEditorChange = useCallback(
    (value?: string) => {
      const path = store.get().activeTab;
      if (path !== null) {
        store.dispatch({ type: "edit", path, content: value ?? "" });
      }
    },
    [store],
  );
  const cycleTab = useCallback(
    (backwards: boolean) => {
      const now = store.get();
      const index = now.tabs.findIndex((tab) => tab.path === now.activeTab);
      if (now.tabs.length < 2 || index < 0) {
        return;
      }
      const next = (index + (backwards ? now.tabs.length - 1 : 1)) % now.tabs.length;
      setActiveTab(now.tabs[next].path);
    },
    [setActiveTab, store],
  );
  const { requestCloseTab } = closing;
  const closeActiveTab = useCallback(() => {
    const path = store.get().activeTab;
    if (path !== null) {
      requestCloseTab(path);
    }
  }, [requestCloseTab, store]);
  const dropAllTabs = useCallback(() => store.dispatch({ type: "closeAll" }), [store]);

  const single = closing.pendingCloseTabPath !== null;
  return {
    ...opening,
    ...fileSaving,
    ...closing,
    openTabs: tabs,
    activeTab,
    setActiveTab,
    activeEditorTab: tabs.find((tab) => tab.path === activeTab) ?? null,
    isSaving: saving,
    editorRef,
    focusClaimRef,
    handleEditorChange,
    cycleTab,
    closeActiveTab,
    dropAllTabs,
    editorMountCount,
    handleEditorMount,
    unsavedFileCount: single ? 1 : tabs.filter((tab) => tab.dirty).length,
    unsavedDialogMode: single ? "single" : "all",
  };
}
