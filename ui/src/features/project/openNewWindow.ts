import { describeError } from "../../base/describeError";
import { createWindow } from "../../bridge";
import type { WindowOptions } from "../../bridge";

// Opens a further window of the program, empty or on a project folder; the new page opens the
// project itself from its address.
export function openNewWindow(projectPath?: string | null): void {
  const label = `studio-${Date.now()}`;
  const path = projectPath ?? null;
  const options: WindowOptions = {
    title: "halbor-studio",
    width: 1200,
    height: 800,
    decorations: false,
    resizable: true,
    center: true,
  };
  if (path !== null) {
    options.url = `/?projectPath=${encodeURIComponent(path)}`;
  }
  createWindow(label, options, {
    onCreated: () => {
      if (path !== null) {
        console.info("[WINDOW] New window created:", label, "for project: ", path);
      } else {
        console.info("[WINDOW] New window created:", label);
      }
    },
    onFailed: (error) => {
      console.error("[WINDOW] Failed to create new window:", error);
      const target = path !== null ? ` for ${path}` : "";
      window.alert(`Could not open the new window${target}. ${describeError(error)}`);
    },
  }).catch((error: unknown) => {
    window.alert(`Could not open a new window. ${describeError(error)}`);
  });
}
