// Page-wide names of the workbench's views, panels and terminal sessions. Plain data, shared by
// the shell and every feature.

export type CurrentView = "home" | "workspace";

export type SidebarPanel = "explorer" | "search" | "git" | "devices" | "builds" | "settings";

export type BottomPanelTab = "terminal" | "output" | "debug";

export type TitleBarMenu = "file" | "edit" | "terminal" | "help";

export interface TerminalSessionTab {
  // "terminal-", the window's key and a number; also the back end's terminal id.
  id: string;
  name: string;
}

// What a mounted terminal view lets the shell do to its emulator.
export interface TerminalActions {
  focus: () => void;
  clear: () => void;
}

// The parts of the code editor instance that the menus use: an editor command triggered from a
// source, and a named editor action.
export interface EditorHandle {
  trigger(source: string, handlerId: string, payload: unknown): void;
  getAction(id: string): { run(): Promise<void> } | null;
  focus(): void;
}
