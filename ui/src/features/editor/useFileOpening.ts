import { useCallback } from "react";

import { describeError } from "../../base/describeError";
import type { CurrentView } from "../../base/workbench";
import { dialog, invoke } from "../../bridge";
import { showMessage } from "../dialog";

import { diskPath, isUntitled, lastPiece, normalisePath } from "./editorPaths";
import type { EditorTab } from "./editorPaths";
import type { EditorTabsStore } from "./editorTabsModel";

interface FileOpeningOptions {
  store: EditorTabsStore;
  projectPath: string | null;
  setCurrentView: (view: CurrentView) => void;
  // Notes where the keyboard is as the user asks for a file.
  claimFocus: () => void;
}

export interface FileOpening {
  handleNewFile: () => void;
  openProjectFileInEditor: (filePath: string) => Promise<void>;
  handleOpenFilePicker: () => Promise<void>;
  // Files that something else has just rewritten (by their paths on disk): a clean tab of one
  // shows the new text, a dirty one keeps the user's text and is marked as changed on disk.
  reloadChangedFiles: (filePaths: string[]) => Promise<void>;
}

// New files, files opened from the project or the native file dialog, and files whose text
// changed on disk under an open tab.
export function useFileOpening({
  store,
  projectPath,
  setCurrentView,
  claimFocus,
}: FileOpeningOptions): FileOpening {
  const activateExisting = useCallback(
    (match: (tab: EditorTab) => boolean) => {
      const existing = store.get().tabs.find(match);
      if (existing) {
        store.dispatch({ type: "activate", path: existing.path });
        setCurrentView("workspace");
      }
      return existing !== undefined;
    },
    [setCurrentView, store],
  );

  const openTab = useCallback(
    (tab: EditorTab) => {
      store.dispatch({ type: "open", tab });
      setCurrentView("workspace");
    },
    [setCurrentView, store],
  );

  const handleNewFile = useCallback(() => {
    claimFocus();
    store.dispatch({ type: "newFile", createdAt: Date.now() });
    setCurrentView("workspace");
  }, [claimFocus, setCurrentView, store]);

  const openProjectFileInEditor = useCallback(
    async (filePath: string) => {
      if (!projectPath) {
        console.error("Cannot open project file: projectPath is missing");
        return;
      }
      console.log("Opening project file:", filePath);
      claimFocus();
      const normalised = normalisePath(filePath);
      const isThisFile = (tab: EditorTab) =>
        tab.path === normalised || tab.absolutePath === filePath || tab.absolutePath === normalised;
      if (activateExisting(isThisFile)) {
        return;
      }
      try {
        const content = await invoke("read_project_file", { projectPath, filePath });
        // A second open of the same file may have finished first.
        if (!activateExisting(isThisFile)) {
          openTab({ path: normalised, name: lastPiece(normalised), content, dirty: false });
        }
      } catch (error) {
        console.error("Failed to open project file:", filePath, error);
        // A file that is not text (not UTF-8), gone or unreadable: the user is told why.
        void showMessage("Cannot Open File", `${lastPiece(normalised)}: ${describeError(error)}`);
      }
    },
    [activateExisting, claimFocus, openTab, projectPath],
  );

  const handleOpenFilePicker = useCallback(async () => {
    try {
      const chosen = await dialog.open({ title: "Open File", directory: false, multiple: false });
      if (typeof chosen !== "string") {
        return;
      }
      claimFocus();
      const content = await invoke("read_project_file", {
        projectPath: projectPath ?? "",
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
  }, [activateExisting, claimFocus, openTab, projectPath]);

  const reloadChangedFiles = useCallback(
    async (filePaths: string[]) => {
      const changed = new Set(filePaths.map(normalisePath));
      const affected = store
        .get()
        .tabs.filter((tab) => !isUntitled(tab) && changed.has(normalisePath(diskPath(tab))));
      await Promise.all(
        affected.map(async (tab) => {
          try {
            const content = await invoke("read_project_file", {
              projectPath: projectPath ?? "",
              filePath: diskPath(tab),
            });
            store.dispatch({ type: "changedOnDisk", path: tab.path, content });
          } catch (error) {
            console.error("Failed to reload file:", diskPath(tab), error);
          }
        }),
      );
    },
    [projectPath, store],
  );

  return { handleNewFile, openProjectFileInEditor, handleOpenFilePicker, reloadChangedFiles };
}
