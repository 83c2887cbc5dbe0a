import type { TitleBarMenu } from "../base/workbench";

export interface MenuEntry {
  label: string;
  shortcut?: string;
  enabled: boolean;
  action: () => void;
}

// null marks a divider.
export type MenuItems = (MenuEntry | null)[];

export interface MenuContext {
  projectOpen: boolean;
  hasActiveTab: boolean;
  activeTabUntitled: boolean;
  isSaving: boolean;
  terminalVisible: boolean;
  openNewWindow: () => void;
  handleNewFile: () => void;
  handleOpenFilePicker: () => void;
  handleOpenProject: () => void;
  handleSaveFile: () => void;
  handleSaveFileAs: () => void;
  handleSaveAll: () => void;
  handleRevertFile: () => void;
  closeActiveTab: () => void;
  requestCloseAllFiles: () => void;
  closeWindow: () => void;
  editorCommand: (id: string) => void;
  editorAction: (id: string) => void;
  findInFiles: () => void;
  replaceInFiles: () => void;
  showTerminal: () => void;
  createTerminal: () => void;
  closeTerminalPanel: () => void;
  focusTerminal: () => void;
  clearTerminal: () => void;
  showKeyboardShortcuts: () => void;
  showAbout: () => void;
}

export const menuLabels: readonly [TitleBarMenu, string][] = [
  ["file", "File"],
  ["edit", "Edit"],
  ["terminal", "Terminal"],
  ["help", "Help"],
];

export function menuItems(menu: TitleBarMenu, c: MenuContext): MenuItems {
  const tab = c.hasActiveTab;
  switch (menu) {
    case "file":
      return [
        { label: "New Window", shortcut: "Ctrl+Shift+N", enabled: true, action: c.openNewWindow },
        { label: "New File", shortcut: "Ctrl+N", enabled: true, action: c.handleNewFile },
        { label: "Open File", shortcut: "Ctrl+O", enabled: true, action: c.handleOpenFilePicker },
        {
          label: "Open Folder",
          shortcut: "Ctrl+K Ctrl+O",
          enabled: true,
          action: c.handleOpenProject,
        },
        null,
        {
          label: "Save",
          shortcut: "Ctrl+S",
          enabled: tab && !c.isSaving,
          action: c.handleSaveFile,
        },
        {
          label: "Save As...",
          shortcut: "Ctrl+Shift+S",
          enabled: tab && !c.isSaving,
          action: c.handleSaveFileAs,
        },
        {
          label: "Save All",
          shortcut: "Ctrl+Alt+S",
          enabled: !c.isSaving,
          action: c.handleSaveAll,
        },
        {
          label: "Revert File",
          enabled: tab && !c.activeTabUntitled && !c.isSaving,
          action: c.handleRevertFile,
        },
        null,
        { label: "Close File", shortcut: "Ctrl+W", enabled: tab, action: c.closeActiveTab },
        {
          label: "Close All Files",
          shortcut: "Ctrl+K W",
          enabled: tab,
          action: c.requestCloseAllFiles,
        },
        { label: "Close Window", enabled: true, action: c.closeWindow },
        null,
        { label: "Exit", enabled: true, action: c.closeWindow },
      ];
    case "edit":
      return [
        { label: "Undo", shortcut: "Ctrl+Z", enabled: tab, action: () => c.editorCommand("undo") },
        { label: "Redo", shortcut: "Ctrl+Y", enabled: tab, action: () => c.editorCommand("redo") },
        null,
        {
          label: "Cut",
          shortcut: "Ctrl+X",
          enabled: tab,
          action: () => c.editorCommand("editor.action.clipboardCutAction"),
        },
        {
          label: "Copy",
          shortcut: "Ctrl+C",
          enabled: tab,
          action: () => c.editorCommand("editor.action.clipboardCopyAction"),
        },
        {
          label: "Paste",
          shortcut: "Ctrl+V",
          enabled: tab,
          action: () => c.editorCommand("editor.action.clipboardPasteAction"),
        },
        null,
        {
          label: "Find",
          shortcut: "Ctrl+F",
          enabled: tab,
          action: () => c.editorAction("actions.find"),
        },
        {
          label: "Replace",
          shortcut: "Ctrl+H",
          enabled: tab,
          action: () => c.editorAction("editor.action.startFindReplaceAction"),
        },
        null,
        {
          label: "Find in Files",
          shortcut: "Ctrl+Shift+F",
          enabled: c.projectOpen,
          action: c.findInFiles,
        },
        {
          label: "Replace in Files",
          shortcut: "Ctrl+Shift+H",
          enabled: c.projectOpen,
          action: c.replaceInFiles,
        },
      ];
    case "terminal":
      return [
        { label: "Show Terminal", shortcut: "Ctrl+`", enabled: true, action: c.showTerminal },
        {
          label: "New Terminal",
          shortcut: "Ctrl+Shift+`",
          enabled: true,
          action: c.createTerminal,
        },
        { label: "Hide Terminal", enabled: c.terminalVisible, action: c.closeTerminalPanel },
        null,
        { label: "Focus Terminal", enabled: c.terminalVisible, action: c.focusTerminal },
        { label: "Clear Terminal", enabled: c.terminalVisible, action: c.clearTerminal },
      ];
    case "help":
      return [
        { label: "Keyboard Shortcuts", enabled: true, action: c.showKeyboardShortcuts },
        { label: "About Halbor Studio", enabled: true, action: c.showAbout },
      ];
  }
}
