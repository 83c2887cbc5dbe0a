import type { editor as MonacoEditor } from "monaco-editor";
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import type { RefObject } from "react";

import type { CurrentView } from "../../base/workbench";
import { dialog, invoke } from "../../bridge";

import { diskPath, isUntitled, lastPiece, normalisePath, tabPathForSavedFile } from "./editorPaths";
import type { EditorTab } from "./editorPaths";

export type CodeEditor = MonacoEditor.IStandaloneCodeEditor;

export type UnsavedChangesMode = "single" | "all";

interface EditorTabsOptions {
  projectPath: string | null;
  setCurrentView: (view: CurrentView) => void;
  // Told after each file the editor wrote.
  onFileWritten?: () => void;
}

export interface EditorTabs {
  openTabs: EditorTab[];
  activeTab: string | null;
  setActiveTab: (path: string | null) => void;
  activeEditorTab: EditorTab | null;
  isSaving: boolean;
  editorRef: RefObject<CodeEditor | null>;
  handleNewFile: () => void;
  handleEditorChange: (value?: string) => void;
  handleOpenFilePicker: () => Promise<void>;
  handleSaveFile: () => Promise<void>;
  handleSaveFileAs: () => Promise<void>;
  handleSaveAll: () => Promise<boolean>;
  handleRevertFile: () => Promise<void>;
  handleCloseTab: (path: string) => void;
  handleCloseAllFiles: () => void;
  openProjectFileInEditor: (filePath: string) => Promise<void>;
  saveTabAndClose: (path: string) => Promise<boolean>;
  requestCloseTab: (path: string) => void;
  requestCloseAllFiles: () => void;
  // Drops every tab without asking (a project opening).
  dropAllTabs: () => void;
  // The unsaved-changes dialog and its three answers.
  unsavedDialogOpen: boolean;
  pendingCloseTabPath: string | null;
  unsavedFileCount: number;
  unsavedDialogMode: UnsavedChangesMode;
  cancelUnsavedChanges: () => void;
  discardUnsavedChanges: () => void;
  saveUnsavedChanges: () => Promise<void>;
}

interface SaveOutcome {
  saved: boolean;
  path: string;
}

// Open tabs over the one code editor, and the file operations on them through the back end's
// file commands and the native dialogs. Operations read the latest state through refs, so an
// await in one never acts on a stale tab list.
export function useEditorTabs({
  projectPath,
  setCurrentView,
  onFileWritten,
}: EditorTabsOptions): EditorTabs {
  const [openTabs, setOpenTabsState] = useState<EditorTab[]>([]);
  const [activeTab, setActiveTabState] = useState<string | null>(null);
  const [isSaving, setIsSavingState] = useState(false);
  const [unsavedDialogOpen, setUnsavedDialogOpen] = useState(false);
  const [pendingCloseTabPath, setPendingCloseTabPath] = useState<string | null>(null);
  const editorRef = useRef<CodeEditor | null>(null);
  const tabsRef = useRef(openTabs);
  const activeRef = useRef(activeTab);
  const savingRef = useRef(false);
  const saveAllInProgress = useRef(false);
  const nextUntitledNumber = useRef(1);
  const projectRef = useRef(projectPath);
  const viewRef = useRef(setCurrentView);
  const writtenRef = useRef(onFileWritten);
  useLayoutEffect(() => {
    projectRef.current = projectPath;
    viewRef.current = setCurrentView;
    writtenRef.current = onFileWritten;
  }, [projectPath, setCurrentView, onFileWritten]);

  const setTabs = useCallback((update: (tabs: EditorTab[]) => EditorTab[]) => {
    tabsRef.current = update(tabsRef.current);
    setOpenTabsState(tabsRef.current);
  }, []);
  const setActiveTab = useCallback((path: string | null) => {
    activeRef.current = path;
    setActiveTabState(path);
  }, []);
  const setSaving = useCallback((saving: boolean) => {
    savingRef.current = saving;
    setIsSavingState(saving);
  }, []);

  const project = useCallback(() => projectRef.current ?? "", []);
  const findTab = useCallback(
    (path: string | null) => tabsRef.current.find((tab) => tab.path === path),
    [],
  );
  // The text to save: the mounted editor's for the active tab, else what the tab holds.
  const textOf = useCallback((tab: EditorTab) => {
    if (tab.path === activeRef.current && editorRef.current) {
      return editorRef.current.getValue();
    }
    return tab.content;
  }, []);

  const openTab = useCallback(
    (tab: EditorTab) => {
      setTabs((tabs) => [...tabs, tab]);
      setActiveTab(tab.path);
      viewRef.current("workspace");
    },
    [setActiveTab, setTabs],
  );

  // After a write of `text`: clean, unless the user typed on while it was written.
  const markWritten = useCallback(
    (path: string, text: string, changes: Partial<EditorTab> = {}) => {
      setTabs((tabs) => {
        const target = changes.path;
        return tabs
          .filter((tab) => target === undefined || tab.path === path || tab.path !== target)
          .map((tab) => {
            if (tab.path !== path) {
              return tab;
            }
            const typedOn = tab.content !== text;
            return { ...tab, ...changes, content: typedOn ? tab.content : text, dirty: typedOn };
          });
      });
      writtenRef.current?.();
    },
    [setTabs],
  );

  // Writes `text` to the file chosen in the save dialog; null when the dialog was cancelled.
  const saveThroughDialog = useCallback(
    async (tab: EditorTab, text: string, suggestedName: string): Promise<string | null> => {
      const chosen = await dialog.save({ title: "Save File As", defaultPath: suggestedName });
      if (chosen === null || chosen === undefined) {
        return null;
      }
      await invoke("write_project_file", {
        projectPath: project(),
        filePath: chosen,
        content: text,
      });
      const { path, name } = tabPathForSavedFile(chosen, projectRef.current);
      // Another tab of the file just overwritten would now show stale text under the same name.
      markWritten(tab.path, text, { path, name, absolutePath: chosen });
      if (activeRef.current === tab.path) {
        setActiveTab(path);
      }
      return path;
    },
    [markWritten, project, setActiveTab],
  );

  const handleNewFile = useCallback(() => {
    const number = nextUntitledNumber.current;
    nextUntitledNumber.current = number + 1;
    openTab({
      path: `untitled:${number}:${Date.now()}`,
      name: `Untitled-${number}`,
      content: "",
      dirty: false,
    });
  }, [openTab]);

  const handleEditorChange = useCallback(
    (value?: string) => {
      const path = activeRef.current;
      if (path === null) {
        return;
      }
      setTabs((tabs) =>
        tabs.map((tab) =>
          tab.path === path ? { ...tab, content: value ?? "", dirty: true } : tab,
        ),
      );
    },
    [setTabs],
  );

  const handleSaveFileAs = useCallback(async () => {
    const tab = findTab(activeRef.current);
    if (!tab || savingRef.current) {
      return;
    }
    setSaving(true);
    try {
      await saveThroughDialog(tab, textOf(tab), isUntitled(tab) ? "Untitled.txt" : tab.name);
    } catch (error) {
      console.error("Failed to save file as:", error);
    } finally {
      setSaving(false);
    }
  }, [findTab, saveThroughDialog, setSaving, textOf]);

  const handleSaveFile = useCallback(async () => {
    const tab = findTab(activeRef.current);
    if (!tab || savingRef.current) {
      return;
    }
    if (isUntitled(tab)) {
      await handleSaveFileAs();
      return;
    }
    setSaving(true);
    try {
      const text = textOf(tab);
      await invoke("write_project_file", {
        projectPath: project(),
        filePath: diskPath(tab),
        content: text,
      });
      markWritten(tab.path, text);
    } catch (error) {
      console.error("Failed to save file:", error);
    } finally {
      setSaving(false);
    }
  }, [findTab, handleSaveFileAs, markWritten, project, setSaving, textOf]);

  const handleSaveAll = useCallback(async () => {
    if (savingRef.current || saveAllInProgress.current || tabsRef.current.length === 0) {
      return true;
    }
    setSaving(true);
    saveAllInProgress.current = true;
    try {
      for (const tab of [...tabsRef.current]) {
        if (!tab.dirty) {
          continue;
        }
        const text = textOf(tab);
        if (isUntitled(tab)) {
          const saved = await saveThroughDialog(tab, text, tab.name || "Untitled.txt");
          if (saved === null) {
            return false;
          }
        } else {
          await invoke("write_project_file", {
            projectPath: project(),
            filePath: diskPath(tab),
            content: text,
          });
          markWritten(tab.path, text);
        }
      }
      return true;
    } catch (error) {
      console.error("Failed to save all files:", error);
      return false;
    } finally {
      saveAllInProgress.current = false;
      setSaving(false);
    }
  }, [markWritten, project, saveThroughDialog, setSaving, textOf]);

  const handleRevertFile = useCallback(async () => {
    const tab = findTab(activeRef.current);
    if (!tab || isUntitled(tab) || savingRef.current) {
      return;
    }
    setSaving(true);
    try {
      const text = await invoke("read_project_file", {
        projectPath: project(),
        filePath: diskPath(tab),
      });
      // The editor follows the tab's content without reporting it as an edit.
      setTabs((tabs) =>
        tabs.map((open) =>
          open.path === tab.path ? { ...open, content: text, dirty: false } : open,
        ),
      );
    } catch (error) {
      console.error("Failed to revert file:", error);
    } finally {
      setSaving(false);
    }
  }, [findTab, project, setSaving, setTabs]);

  const handleCloseTab = useCallback(
    (path: string) => {
      const tabs = tabsRef.current;
      const index = tabs.findIndex((tab) => tab.path === path);
      if (index < 0) {
        return;
      }
      const remaining = tabs.filter((tab) => tab.path !== path);
      setTabs(() => remaining);
      if (activeRef.current === path) {
        const next = remaining[index - 1] ?? remaining[index] ?? remaining[remaining.length - 1];
        setActiveTab(next ? next.path : null);
      }
    },
    [setActiveTab, setTabs],
  );

  const dropAllTabs = useCallback(() => {
    setTabs(() => []);
    setActiveTab(null);
  }, [setActiveTab, setTabs]);

  const handleCloseAllFiles = useCallback(() => {
    if (tabsRef.current.length === 0 || savingRef.current) {
      return;
    }
    dropAllTabs();
    editorRef.current?.setValue("");
  }, [dropAllTabs]);

  const activateExisting = useCallback(
    (match: (tab: EditorTab) => boolean) => {
      const existing = tabsRef.current.find(match);
      if (existing) {
        setActiveTab(existing.path);
        viewRef.current("workspace");
      }
      return existing !== undefined;
    },
    [setActiveTab],
  );

  const openProjectFileInEditor = useCallback(
    async (filePath: string) => {
      if (!projectRef.current) {
        console.error("Cannot open project file: projectPath is missing");
        return;
      }
      console.log("Opening project file:", filePath);
      const normalised = normalisePath(filePath);
      const isThisFile = (tab: EditorTab) =>
        tab.path === normalised || tab.absolutePath === filePath || tab.absolutePath === normalised;
      if (activateExisting(isThisFile)) {
        return;
      }
      try {
        const content = await invoke("read_project_file", {
          projectPath: projectRef.current,
          filePath,
        });
        // A second open of the same file may have finished first.
        if (!activateExisting(isThisFile)) {
          openTab({ path: normalised, name: lastPiece(normalised), content, dirty: false });
        }
      } catch (error) {
        console.error("Failed to open project file:", filePath, error);
      }
    },
    [activateExisting, openTab],
  );

  const handleOpenFilePicker = useCallback(async () => {
    try {
      const chosen = await dialog.open({ title: "Open File", directory: false, multiple: false });
      if (typeof chosen !== "string") {
        return;
      }
      const content = await invoke("read_project_file", {
        projectPath: project(),
        filePath: chosen,
      });
      const normalised = normalisePath(chosen);
      const isThisFile = (tab: EditorTab) =>
        tab.absolutePath === chosen || tab.absolutePath === normalised || tab.path === normalised;
      if (!activateExisting(isThisFile)) {
        openTab({
          path: normalised,
          name: lastPiece(normalised),
          content,
          dirty: false,
          absolutePath: chosen,
        });
      }
    } catch (error) {
      console.error("Failed to open file:", error);
    }
  }, [activateExisting, openTab, project]);

  const saveTab = useCallback(
    async (tab: EditorTab): Promise<SaveOutcome> => {
      const text = textOf(tab);
      if (isUntitled(tab)) {
        const saved = await saveThroughDialog(tab, text, tab.name || "Untitled.txt");
        return saved === null ? { saved: false, path: tab.path } : { saved: true, path: saved };
      }
      await invoke("write_project_file", {
        projectPath: project(),
        filePath: diskPath(tab),
        content: text,
      });
      markWritten(tab.path, text);
      return { saved: true, path: tab.path };
    },
    [markWritten, project, saveThroughDialog, textOf],
  );

  const saveTabAndClose = useCallback(
    async (path: string) => {
      const tab = findTab(path);
      if (savingRef.current || !tab) {
        return false;
      }
      setSaving(true);
      try {
        const outcome = await saveTab(tab);
        if (!outcome.saved) {
          return false;
        }
        handleCloseTab(outcome.path);
        return true;
      } catch (error) {
        console.error("Failed to save and close tab:", error);
        return false;
      } finally {
        setSaving(false);
      }
    },
    [findTab, handleCloseTab, saveTab, setSaving],
  );

  const requestCloseTab = useCallback(
    (path: string) => {
      const tab = findTab(path);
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
    [findTab, handleCloseTab],
  );

  const requestCloseAllFiles = useCallback(() => {
    const tabs = tabsRef.current;
    if (tabs.length === 0) {
      return;
    }
    if (tabs.some((tab) => tab.dirty)) {
      setPendingCloseTabPath(null);
      setUnsavedDialogOpen(true);
    } else {
      handleCloseAllFiles();
    }
  }, [handleCloseAllFiles]);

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
    openTabs,
    activeTab,
    setActiveTab,
    activeEditorTab: openTabs.find((tab) => tab.path === activeTab) ?? null,
    isSaving,
    editorRef,
    handleNewFile,
    handleEditorChange,
    handleOpenFilePicker,
    handleSaveFile,
    handleSaveFileAs,
    handleSaveAll,
    handleRevertFile,
    handleCloseTab,
    handleCloseAllFiles,
    openProjectFileInEditor,
    saveTabAndClose,
    requestCloseTab,
    requestCloseAllFiles,
    dropAllTabs,
    unsavedDialogOpen,
    pendingCloseTabPath,
    unsavedFileCount: pendingCloseTabPath !== null ? 1 : openTabs.filter((tab) => tab.dirty).length,
    unsavedDialogMode: pendingCloseTabPath !== null ? "single" : "all",
    cancelUnsavedChanges,
    discardUnsavedChanges,
    saveUnsavedChanges,
  };
}
