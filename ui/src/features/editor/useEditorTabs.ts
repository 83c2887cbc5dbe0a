import { useCallback, useRef, useState } from "react";
import type { RefObject } from "react";

import type { CurrentView, EditorHandle } from "../../base/workbench";

export interface EditorTab {
  path: string;
  name: string;
  content: string;
  dirty: boolean;
  absolutePath?: string;
}

interface EditorTabsOptions {
  projectPath: string | null;
  setCurrentView: (view: CurrentView) => void;
}

export interface EditorTabs {
  openTabs: EditorTab[];
  activeTab: string | null;
  setActiveTab: (path: string | null) => void;
  activeEditorTab: EditorTab | null;
  isSaving: boolean;
  editorRef: RefObject<EditorHandle | null>;
  handleNewFile: () => void;
  handleOpenFilePicker: () => void;
  handleSaveFile: () => void;
  handleSaveFileAs: () => void;
  handleSaveAll: () => void;
  handleRevertFile: () => void;
  requestCloseTab: (path: string) => void;
  requestCloseAllFiles: () => void;
  openProjectFileInEditor: (path: string) => void;
  // Drops every tab without asking (a project opening).
  dropAllTabs: () => void;
}

// Stand-in until the editor tabs land: holds the tab list and offers the operations the shell
// wires to its menus, keys and status bar.
// eslint-disable-next-line @typescript-eslint/no-unused-vars -- the tabs will read them
export function useEditorTabs(_options: EditorTabsOptions): EditorTabs {
  const [openTabs, setOpenTabs] = useState<EditorTab[]>([]);
  const [activeTab, setActiveTab] = useState<string | null>(null);
  const editorRef = useRef<EditorHandle | null>(null);
  const nothing = useCallback(() => {}, []);
  const dropAllTabs = useCallback(() => {
    setOpenTabs([]);
    setActiveTab(null);
  }, []);
  return {
    openTabs,
    activeTab,
    setActiveTab,
    activeEditorTab: openTabs.find((tab) => tab.path === activeTab) ?? null,
    isSaving: false,
    editorRef,
    handleNewFile: nothing,
    handleOpenFilePicker: nothing,
    handleSaveFile: nothing,
    handleSaveFileAs: nothing,
    handleSaveAll: nothing,
    handleRevertFile: nothing,
    requestCloseTab: nothing,
    requestCloseAllFiles: nothing,
    openProjectFileInEditor: nothing,
    dropAllTabs,
  };
}
