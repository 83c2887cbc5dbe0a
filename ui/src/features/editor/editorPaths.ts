// Tab identities: how a path chosen in a dialog or listed by the back end becomes a tab's path
// and label.
export interface EditorTab {
  // The tab's identity: a path with forward slashes, or "untitled:{n}:{ms}" for a new file.
  path: string;
  name: string;
  content: string;
  dirty: boolean;
  // The path as the dialog gave it, after Open File or a Save As.
  absolutePath?: string;
  // Set on a dirty tab whose file was changed by someone else since it was opened.
  changedOnDisk?: boolean;
}

export function isUntitled(tab: EditorTab): boolean {
  return tab.path.startsWith("untitled:");
}

// The path written to or read from disk.
export function diskPath(tab: EditorTab): string {
  return tab.absolutePath ?? tab.path;
}

export function normalisePath(path: string): string {
  return path.replaceAll("\\", "/");
}

export function lastPiece(path: string): string {
  const pieces = path.split("/");
  return pieces[pieces.length - 1];
}

// Where a file saved under `chosen` sits as a tab: relative to the open project when it lies
// inside it (compared without regard to case), else the whole path with forward slashes.
export function tabPathForSavedFile(
  chosen: string,
  projectPath: string | null,
): { path: string; name: string } {
  const normalised = normalisePath(chosen);
  const name = lastPiece(normalised);
  if (projectPath) {
    const prefix = `${normalisePath(projectPath).replace(/\/+$/, "")}/`;
    const head = normalised.slice(0, prefix.length);
    if (head.toLowerCase() === prefix.toLowerCase()) {
      return { path: normalised.slice(prefix.length), name };
    }
  }
  return { path: normalised, name };
}
