import { ChevronDown, ChevronRight, FileCode, Folder, FolderOpen } from "lucide-react";

import { visibleName } from "../../base/visibleName";
import type { FileEntry } from "../../bridge";

interface FileTreeProps {
  entries: FileEntry[];
  expandedFolders: string[];
  folderContents: Record<string, FileEntry[]>;
  // The active editor tab's path (forward slashes), or null.
  activePath: string | null;
  handleOpenFile: (entry: FileEntry) => void;
}

// One level of the project tree, in the back end's order; expanded folders nest their own.
export function FileTree(props: FileTreeProps) {
  const { entries, expandedFolders, folderContents, activePath, handleOpenFile } = props;
  return (
    <>
      {entries.map((entry) => {
        const expanded = entry.is_dir && expandedFolders.includes(entry.path);
        const children = expanded ? (folderContents[entry.path] ?? []) : [];
        const active = !entry.is_dir && entry.path.replaceAll("\\", "/") === activePath;
        return (
          <div key={entry.path} className="file-tree-entry">
            <div
              className={`file-item${active ? " active" : ""}`}
              title={entry.path}
              role="treeitem"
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
            {children.length > 0 && (
              <div className="file-children" role="group">
                <FileTree {...props} entries={children} />
              </div>
            )}
          </div>
        );
      })}
    </>
  );
}
