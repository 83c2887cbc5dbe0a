import { ChevronDown, ChevronRight, FileCode, Folder, FolderOpen } from "lucide-react";
import { useMemo } from "react";

import { visibleName } from "../../base/visibleName";
import { uniformRows } from "../../base/windowedRows";
import type { FileEntry } from "../../bridge";

export interface FileTreeRow {
  entry: FileEntry;
  // 1 for the project's own entries, one more for each folder they sit in.
  level: number;
  expanded: boolean;
}

export const fileRowHeight = 30;

// The tree's rows in the back end's order, each expanded folder followed by its own.
export function fileTreeRows(
  entries: FileEntry[],
  expandedFolders: readonly string[],
  folderContents: Record<string, FileEntry[]>,
): FileTreeRow[] {
  const expanded = new Set(expandedFolders);
  const rows: FileTreeRow[] = [];
  // Depth first without recursion: a deep tree must not run out of stack.
  const pending: { entries: FileEntry[]; at: number; level: number }[] = [
    { entries, at: 0, level: 1 },
  ];
  while (pending.length > 0) {
    const top = pending[pending.length - 1];
    if (top.at === top.entries.length) {
      pending.pop();
      continue;
    }
    const entry = top.entries[top.at];
    top.at += 1;
    const open = entry.is_dir && expanded.has(entry.path);
    rows.push({ entry, level: top.level, expanded: open });
    const children = open ? folderContents[entry.path] : undefined;
    if (children && children.length > 0) {
      pending.push({ entries: children, at: 0, level: top.level + 1 });
    }
  }
  return rows;
}

export function useFileTreeLayout(
  entries: FileEntry[],
  expandedFolders: string[],
  folderContents: Record<string, FileEntry[]>,
) {
  return useMemo(
    () => uniformRows(fileTreeRows(entries, expandedFolders, folderContents), fileRowHeight),
    [entries, expandedFolders, folderContents],
  );
}

interface FileTreeItemProps {
  row: FileTreeRow;
  top: number;
  // The active editor tab's path (forward slashes), or null.
  activePath: string | null;
  handleOpenFile: (entry: FileEntry) => void;
}

// One row of the project tree, indented by its level.
export function FileTreeItem({ row, top, activePath, handleOpenFile }: FileTreeItemProps) {
  const { entry, level, expanded } = row;
  const active = !entry.is_dir && entry.path.replaceAll("\\", "/") === activePath;
  return (
    <div
      className={`file-item${active ? " active" : ""}`}
      style={{ top, paddingLeft: 6 + (level - 1) * 16 }}
      title={entry.path}
      role="treeitem"
      aria-level={level}
      aria-expanded={entry.is_dir ? expanded : undefined}
      aria-selected={active}
      onClick={() => handleOpenFile(entry)}
    >
      {entry.is_dir ? (
        expanded ? (
          <ChevronDown size={14} className="file-item-chevron" />
        ) : (
          <ChevronRight size={14} className="file-item-chevron" />
        )
      ) : (
        <span className="file-item-spacer" />
      )}
      {entry.is_dir ? (
        expanded ? (
          <FolderOpen size={15} className="file-item-folder" />
        ) : (
          <Folder size={15} className="file-item-folder" />
        )
      ) : (
        <FileCode size={15} className="file-item-file" />
      )}
      <span className="file-item-name">{visibleName(entry.name)}</span>
    </div>
  );
}
