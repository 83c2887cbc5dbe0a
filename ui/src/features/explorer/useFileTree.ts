import { useCallback, useState } from "react";

import type { FileEntry } from "../../bridge";
import { invoke } from "../../bridge";

interface FileTreeOptions {
  projectPath: string | null;
  openProjectFileInEditor: (filePath: string) => void;
}

export interface FileTree {
  expandedFolders: string[];
  folderContents: Record<string, FileEntry[]>;
  loadFolderContents: (folderPath: string) => Promise<void>;
  toggleFolder: (entry: FileEntry) => Promise<void>;
  handleOpenFile: (entry: FileEntry) => void;
  // Collapses every folder and forgets their listings (a project opening).
  resetFileTree: () => void;
}

// The explorer's tree of the open project: which folders are expanded, their listings (each
// folder is listed once per project opening) and opening files from it.
export function useFileTree({ projectPath, openProjectFileInEditor }: FileTreeOptions): FileTree {
  const [expandedFolders, setExpandedFolders] = useState<string[]>([]);
  const [folderContents, setFolderContents] = useState<Record<string, FileEntry[]>>({});

  const loadFolderContents = useCallback(
    async (folderPath: string) => {
      if (!projectPath) {
        return;
      }
      try {
        const entries = await invoke("list_project_files", { path: folderPath });
        setFolderContents((contents) => ({ ...contents, [folderPath]: entries }));
      } catch (error) {
        console.error("Failed to load folder:", error);
      }
    },
    [projectPath],
  );

  const toggleFolder = useCallback(
    async (entry: FileEntry) => {
      if (!entry.is_dir) {
        return;
      }
      if (expandedFolders.includes(entry.path)) {
        setExpandedFolders((folders) => folders.filter((path) => path !== entry.path));
        return;
      }
      if (!(entry.path in folderContents)) {
        await loadFolderContents(entry.path);
      }
      setExpandedFolders((folders) =>
        folders.includes(entry.path) ? folders : [...folders, entry.path],
      );
    },
    [expandedFolders, folderContents, loadFolderContents],
  );

  const handleOpenFile = useCallback(
    (entry: FileEntry) => {
      if (entry.is_dir) {
        void toggleFolder(entry);
      } else {
        openProjectFileInEditor(entry.path);
      }
    },
    [openProjectFileInEditor, toggleFolder],
  );

  const resetFileTree = useCallback(() => {
    setExpandedFolders([]);
    setFolderContents({});
  }, []);

  return {
    expandedFolders,
    folderContents,
    loadFolderContents,
    toggleFolder,
    handleOpenFile,
    resetFileTree,
  };
}
