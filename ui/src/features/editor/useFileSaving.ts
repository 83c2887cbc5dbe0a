import type { editor as MonacoEditor } from "monaco-editor";
import { useCallback } from "react";
import type { RefObject } from "react";

import { dialog, invoke } from "../../bridge";
import { askToConfirm } from "../dialog";

import { diskPath, isUntitled, tabPathForSavedFile } from "./editorPaths";
import type { EditorTab } from "./editorPaths";
import type { EditorTabsStore } from "./editorTabsModel";

export type CodeEditor = MonacoEditor.IStandaloneCodeEditor;

interface FileSavingOptions {
  store: EditorTabsStore;
  editorRef: RefObject<CodeEditor | null>;
  projectPath: string | null;
  // The file at this path (as written) has been written.
  onFileWritten?: (path: string) => void;
}

export interface SaveOutcome {
  saved: boolean;
  path: string;
}

export interface FileSaving {
  handleSaveFile: () => Promise<void>;
  handleSaveFileAs: () => Promise<void>;
  // Answers false when a save dialog was cancelled or a write failed.
  handleSaveAll: () => Promise<boolean>;
  handleRevertFile: () => Promise<void>;
  saveTabAndClose: (path: string) => Promise<boolean>;
}

export const changedOnDiskQuestion = (name: string) =>
  `${name} was changed on disk since it was opened. Overwrite it with your changes?`;

// The save dialog opens in the tab's own folder (the project's for a new file), with the
// suggested name.
function suggestedSavePath(projectPath: string | null, tab: EditorTab, name: string): string {
  const root = projectPath?.replace(/[\\/]+$/, "") ?? null;
  if (isUntitled(tab)) {
    return root === null ? name : `${root}/${name}`;
  }
  const file = diskPath(tab);
  const folder = file.slice(0, Math.max(file.lastIndexOf("/"), file.lastIndexOf("\\")) + 1);
  const relative = root !== null && !/^([\\/]|[A-Za-z]:)/.test(file);
  return relative ? `${root}/${folder}${name}` : `${folder}${name}`;
}

// Every way a tab's text reaches the disk (Save, Save As, Save All, save before closing) and the
// way back (Revert), through the back end's file commands and the native save dialog.
export function useFileSaving({
  store,
  editorRef,
  projectPath,
  onFileWritten,
}: FileSavingOptions): FileSaving {
  const findTab = useCallback(
    (path: string | null) => store.get().tabs.find((tab) => tab.path === path),
    [store],
  );
  // The text to save: the mounted editor's for the active tab, else what the tab holds.
  const textOf = useCallback(
    (tab: EditorTab) => {
      if (tab.path === store.get().activeTab && editorRef.current) {
        return editorRef.current.getValue();
      }
      return tab.content;
    },
    [editorRef, store],
  );
  const setSaving = useCallback(
    (saving: boolean) => store.dispatch({ type: "saving", saving }),
    [store],
  );

  // Writes `text` to the file chosen in the save dialog; null when the dialog was cancelled.
  const saveThroughDialog = useCallback(
    async (tab: EditorTab, text: string, suggestedName: string): Promise<string | null> => {
      const chosen = await dialog.save({
        title: "Save File As",
        defaultPath: suggestedSavePath(projectPath, tab, suggestedName),
      });
      if (chosen === null || chosen === undefined) {
        return null;
      }
      await invoke("write_project_file", {
        projectPath: projectPath ?? "",
        filePath: chosen,
        content: text,
      });
      const { path, name } = tabPathForSavedFile(chosen, projectPath);
      store.dispatch({
        type: "written",
        path: tab.path,
        text,
        changes: { path, name, absolutePath: chosen },
      });
      onFileWritten?.(chosen);
      return path;
    },
    [onFileWritten, projectPath, store],
  );

  // Writes a tab to its own file; a file changed on disk meanwhile is overwritten only when the
  // user agrees. Answers false when the user kept the disk's version.
  const writeInPlace = useCallback(
    async (tab: EditorTab, text: string): Promise<boolean> => {
      if (
        tab.changedOnDisk &&
        !(await askToConfirm({
          title: "File Changed on Disk",
          message: changedOnDiskQuestion(tab.name),
          confirmLabel: "Overwrite",
          danger: true,
        }))
      ) {
        return false;
      }
      await invoke("write_project_file", {
        projectPath: projectPath ?? "",
        filePath: diskPath(tab),
        content: text,
      });
      store.dispatch({ type: "written", path: tab.path, text });
      onFileWritten?.(diskPath(tab));
      return true;
    },
    [onFileWritten, projectPath, store],
  );

  const saveTab = useCallback(
    async (tab: EditorTab): Promise<SaveOutcome> => {
      const text = textOf(tab);
      if (isUntitled(tab)) {
        const saved = await saveThroughDialog(tab, text, tab.name || "Untitled.txt");
        return saved === null ? { saved: false, path: tab.path } : { saved: true, path: saved };
      }
      return { saved: await writeInPlace(tab, text), path: tab.path };
    },
    [saveThroughDialog, textOf, writeInPlace],
  );

  const handleSaveFileAs = useCallback(async () => {
    const tab = findTab(store.get().activeTab);
    if (!tab || store.get().saving) {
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
  }, [findTab, saveThroughDialog, setSaving, store, textOf]);

  const handleSaveFile = useCallback(async () => {
    const tab = findTab(store.get().activeTab);
    if (!tab || store.get().saving) {
      return;
    }
    if (isUntitled(tab)) {
      await handleSaveFileAs();
      return;
    }
    setSaving(true);
    try {
      await writeInPlace(tab, textOf(tab));
    } catch (error) {
      console.error("Failed to save file:", error);
    } finally {
      setSaving(false);
    }
  }, [findTab, handleSaveFileAs, setSaving, store, textOf, writeInPlace]);

  const handleSaveAll = useCallback(async () => {
    const { saving, tabs } = store.get();
    if (saving || tabs.length === 0) {
      return true;
    }
    setSaving(true);
    try {
      for (const tab of tabs) {
        if (tab.dirty && !(await saveTab(tab)).saved) {
          return false;
        }
      }
      return true;
    } catch (error) {
      console.error("Failed to save all files:", error);
      return false;
    } finally {
      setSaving(false);
    }
  }, [saveTab, setSaving, store]);

  const handleRevertFile = useCallback(async () => {
    const tab = findTab(store.get().activeTab);
    if (!tab || isUntitled(tab) || store.get().saving) {
      return;
    }
    setSaving(true);
    try {
      const content = await invoke("read_project_file", {
        projectPath: projectPath ?? "",
        filePath: diskPath(tab),
      });
      // The editor follows the tab's content without reporting it as an edit.
      store.dispatch({ type: "reverted", path: tab.path, content });
    } catch (error) {
      console.error("Failed to revert file:", error);
    } finally {
      setSaving(false);
    }
  }, [findTab, projectPath, setSaving, store]);

  const saveTabAndClose = useCallback(
    async (path: string) => {
      const tab = findTab(path);
      if (store.get().saving || !tab) {
        return false;
      }
      setSaving(true);
      try {
        const outcome = await saveTab(tab);
        if (!outcome.saved) {
          return false;
        }
        store.dispatch({ type: "close", path: outcome.path });
        return true;
      } catch (error) {
        console.error("Failed to save and close tab:", error);
        return false;
      } finally {
        setSaving(false);
      }
    },
    [findTab, saveTab, setSaving, store],
  );

  return { handleSaveFile, handleSaveFileAs, handleSaveAll, handleRevertFile, saveTabAndClose };
}
