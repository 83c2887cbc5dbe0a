import { useCallback, useLayoutEffect, useRef, useState } from "react";

import type { FileEntry } from "../../bridge";
import { invoke } from "../../bridge";

interface FileTreeOptions {
  projectPath: string | null;
  // The project folder's own listing (the tree's top level), kept by the project opening.
  projectFiles: FileEntry[];
  // Lists the project folder again into `projectFiles`, without showing it as loading.
  refreshProjectFiles: () => Promise<void>;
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
  // The page itself wrote the files at `paths` (absolute, or relative to the project folder),
  // or anything in the project when null: each shown folder whose listing lacks them is
  // listed again, keeping what is expanded. With `removals`, the files may also be gone, and
  // the folders that hold them are listed again in any case.
  refreshFileTree: (
    paths: readonly string[] | null,
    options?: { removals?: boolean },
  ) => Promise<void>;
}

// Paths compared as text: forward slashes, no slash at the end.
const normal = (path: string) => path.replaceAll("\\", "/").replace(/(?<=.)\/+$/, "");
const isAbsolute = (path: string) => /^([A-Za-z]:)?[\\/]/.test(path);

// The folder's entry on the way from `folder` down to `path`, or null when `path` does not lie
// below `folder` (both normal).
function childOnTheWay(folder: string, path: string): string | null {
  const prefix = folder.endsWith("/") ? folder : `${folder}/`;
  if (!path.startsWith(prefix) || path.length === prefix.length) {
    return null;
  }
  const next = path.indexOf("/", prefix.length);
  return next === -1 ? path : path.slice(0, next);
}

// The explorer's tree of the open project: which folders are expanded, their listings (each
// folder is listed once per project opening, and again after the page's own writes in it) and
// opening files from it.
export function useFileTree({
  projectPath,
  projectFiles,
  refreshProjectFiles,
  openProjectFileInEditor,
}: FileTreeOptions): FileTree {
  const [expandedFolders, setExpandedFolders] = useState<string[]>([]);
  const [folderContents, setFolderContents] = useState<Record<string, FileEntry[]>>({});
  // Bumped by a project opening: listings asked for before it are dropped when they answer.
  const generation = useRef(0);
  const current = useRef({ expandedFolders, folderContents, projectFiles });
  useLayoutEffect(() => {
    current.current = { expandedFolders, folderContents, projectFiles };
  });

  const loadFolderContents = useCallback(
    async (folderPath: string) => {
      if (!projectPath) {
        return;
      }
      const asked = generation.current;
      try {
        const entries = await invoke("list_project_files", { path: folderPath });
        if (asked === generation.current) {
          setFolderContents((contents) => ({ ...contents, [folderPath]: entries }));
        }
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
    generation.current += 1;
    setExpandedFolders([]);
    setFolderContents({});
  }, []);

  const refreshFileTree = useCallback(
    async (paths: readonly string[] | null, { removals = false } = {}) => {
      if (!projectPath) {
        return;
      }
      const asked = generation.current;
      const state = current.current;
      const root = normal(projectPath);
      const listings = new Map<string, { folder: string; entries: FileEntry[] }>([
        [root, { folder: projectPath, entries: state.projectFiles }],
      ]);
      for (const [folder, entries] of Object.entries(state.folderContents)) {
        listings.set(normal(folder), { folder, entries });
      }
      // A folder is out of date when a written path lies below it and the entry leading there
      // is missing from its listing (a new file, or a new folder on the way to one), or, for
      // a removal, when it holds the path itself.
      const stale = new Set<string>();
      const written =
        paths?.map((path) => normal(isAbsolute(path) ? path : `${projectPath}/${path}`)) ?? null;
      for (const [key, { folder, entries }] of listings) {
        const names = new Set(entries.map((entry) => normal(entry.path)));
        const missing =
          written === null ||
          written.some((path) => {
            const child = childOnTheWay(key, path);
            return child !== null && (!names.has(child) || (removals && child === path));
          });
        if (missing) {
          stale.add(folder);
        }
      }
      if (stale.size === 0) {
        return;
      }
      const expanded = new Set(state.expandedFolders);
      const relisted = [...stale].filter(
        (folder) => folder !== projectPath && expanded.has(folder),
      );
      const forgotten = [...stale].filter(
        (folder) => folder !== projectPath && !expanded.has(folder),
      );
      const rootListed = stale.has(projectPath) ? refreshProjectFiles() : Promise.resolve();
      const answers = await Promise.all(
        relisted.map((folder) =>
          invoke("list_project_files", { path: folder }).catch((error: unknown) => {
            console.error("Failed to load folder:", error);
            return null;
          }),
        ),
      );
      await rootListed;
      if (asked !== generation.current) {
        return;
      }
      // A collapsed folder is listed when it is expanded next; one that can no longer be
      // listed stays expanded with no children, as a failed first listing does.
      const listed = new Map<string, FileEntry[] | null>(
        relisted.map((folder, at) => [folder, answers[at]]),
      );
      const dropped = new Set(forgotten);
      setFolderContents((contents) => {
        const next: Record<string, FileEntry[]> = {};
        for (const [folder, entries] of Object.entries(contents)) {
          if (!dropped.has(folder) && !listed.has(folder)) {
            next[folder] = entries;
          }
        }
        for (const [folder, entries] of listed) {
          if (entries !== null) {
            next[folder] = entries;
          }
        }
        return next;
      });
    },
    [projectPath, refreshProjectFiles],
  );

  return {
    expandedFolders,
    folderContents,
    loadFolderContents,
    toggleFolder,
    handleOpenFile,
    resetFileTree,
    refreshFileTree,
  };
}
