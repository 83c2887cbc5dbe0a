import { useCallback, useLayoutEffect, useRef } from "react";

import type { FileEntry } from "../../bridge";

interface FileTreeOptions {
  expandedFolders: string[];
  folderContents: Record<string, FileEntry[]>;
  loadFolderContents: (folderPath: string) => Promise<void>;
  setExpandedFolders: (update: (folders: string[]) => string[]) => void;
  openProjectFileInEditor: (filePath: string) => void;
}

export interface FileTreeOperations {
  toggleFolder: (entry: FileEntry) => Promise<void>;
  handleOpenFile: (entry: FileEntry) => void;
}

// Expanding and collapsing folders (each folder is listed once per project opening) and
// opening files from the tree.
export function useFileTree(options: FileTreeOptions): FileTreeOperations {
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });

  const toggleFolder = useCallback(async (entry: FileEntry) => {
    if (!entry.is_dir) {
      return;
    }
    const { expandedFolders, folderContents, loadFolderContents, setExpandedFolders } =
      latest.current;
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
  }, []);

  const handleOpenFile = useCallback(
    (entry: FileEntry) => {
      if (entry.is_dir) {
        void toggleFolder(entry);
      } else {
        latest.current.openProjectFileInEditor(entry.path);
      }
    },
    [toggleFolder],
  );

  return { toggleFolder, handleOpenFile };
}
