import type { SidebarPanel } from "../base/workbench";

// The page-wide keyboard map. Keys are matched by their physical code and the exact states of
// Ctrl, Shift and Alt; a matched key is swallowed whether or not its action applies.

export interface ShortcutContext {
  hasActiveTab: boolean;
  terminalVisible: boolean;
  openNewWindow: () => void;
  handleNewFile: () => void;
  handleOpenFilePicker: () => void;
  handleSaveFile: () => void;
  handleSaveFileAs: () => void;
  handleSaveAll: () => void;
  closeActiveTab: () => void;
  // Activates the next tab (or the previous one when backwards) when two or more are open.
  cycleTab: (backwards: boolean) => void;
  createTerminal: () => void;
  closeTerminalPanel: () => void;
  focusTerminal: () => void;
  selectSidePanel: (panel: SidebarPanel) => boolean;
  focusSearchInput: () => void;
  openSearchReplace: () => void;
  toggleExplorer: () => void;
}

type Modifier = boolean | "any";

interface Shortcut {
  code: string;
  ctrl: Modifier;
  shift: Modifier;
  alt: Modifier;
  // F5 alone looks at the Windows key, which must be up.
  metaUp?: boolean;
  run: (context: ShortcutContext) => void;
}

const nothing = () => {};

// Tried in order; the first match wins.
export const shortcutTable: readonly Shortcut[] = [
  { code: "KeyR", ctrl: true, shift: "any", alt: false, run: nothing },
  { code: "F5", ctrl: "any", shift: "any", alt: false, metaUp: true, run: nothing },
  { code: "KeyN", ctrl: true, shift: true, alt: false, run: (c) => c.openNewWindow() },
  { code: "KeyN", ctrl: true, shift: false, alt: false, run: (c) => c.handleNewFile() },
  { code: "KeyO", ctrl: true, shift: false, alt: false, run: (c) => c.handleOpenFilePicker() },
  {
    code: "KeyS",
    ctrl: true,
    shift: true,
    alt: false,
    run: (c) => c.hasActiveTab && c.handleSaveFileAs(),
  },
  { code: "KeyS", ctrl: true, shift: false, alt: true, run: (c) => c.handleSaveAll() },
  {
    code: "KeyS",
    ctrl: true,
    shift: false,
    alt: false,
    run: (c) => c.hasActiveTab && c.handleSaveFile(),
  },
  {
    code: "KeyW",
    ctrl: true,
    shift: false,
    alt: false,
    run: (c) => c.hasActiveTab && c.closeActiveTab(),
  },
  { code: "Tab", ctrl: true, shift: false, alt: false, run: (c) => c.cycleTab(false) },
  { code: "Tab", ctrl: true, shift: true, alt: false, run: (c) => c.cycleTab(true) },
  { code: "Backquote", ctrl: true, shift: true, alt: false, run: (c) => c.createTerminal() },
  {
    code: "Backquote",
    ctrl: true,
    shift: false,
    alt: false,
    run: (c) => (c.terminalVisible ? c.closeTerminalPanel() : c.focusTerminal()),
  },
  { code: "KeyE", ctrl: true, shift: true, alt: false, run: (c) => c.selectSidePanel("explorer") },
  {
    code: "KeyF",
    ctrl: true,
    shift: true,
    alt: false,
    run: (c) => {
      if (c.selectSidePanel("search")) {
        setTimeout(() => c.focusSearchInput(), 0);
      }
    },
  },
  { code: "KeyH", ctrl: true, shift: true, alt: false, run: (c) => c.openSearchReplace() },
  { code: "KeyG", ctrl: true, shift: true, alt: false, run: (c) => c.selectSidePanel("git") },
  { code: "KeyD", ctrl: true, shift: true, alt: false, run: (c) => c.selectSidePanel("devices") },
  { code: "KeyB", ctrl: true, shift: true, alt: false, run: (c) => c.selectSidePanel("builds") },
  {
    code: "Comma",
    ctrl: true,
    shift: false,
    alt: false,
    run: (c) => c.selectSidePanel("settings"),
  },
  { code: "KeyB", ctrl: true, shift: false, alt: false, run: (c) => c.toggleExplorer() },
];

function holds(wanted: Modifier, state: boolean): boolean {
  return wanted === "any" || wanted === state;
}

interface KeyLike {
  code: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  preventDefault: () => void;
  stopPropagation: () => void;
}

// Keys a shell reads (Ctrl with a letter, without Shift, and Alt with a letter: reverse search,
// delete word, back a character, ...) go to a focused terminal; the workbench keeps the
// chords shells leave alone (Ctrl+Shift+..., Ctrl+`, Ctrl+Tab, Ctrl+Comma, the function keys).
function shellKey(event: KeyLike): boolean {
  return event.code.startsWith("Key") && (event.altKey || (event.ctrlKey && !event.shiftKey));
}

// Returns whether the key was taken. `fromTerminal`: the key was pressed in a terminal.
export function handleShortcutKeyDown(
  event: KeyLike,
  context: ShortcutContext,
  fromTerminal = false,
): boolean {
  if (fromTerminal && shellKey(event)) {
    return false;
  }
  const shortcut = shortcutTable.find(
    (entry) =>
      entry.code === event.code &&
      holds(entry.ctrl, event.ctrlKey) &&
      holds(entry.shift, event.shiftKey) &&
      holds(entry.alt, event.altKey) &&
      (!entry.metaUp || !event.metaKey),
  );
  if (!shortcut) {
    return false;
  }
  event.preventDefault();
  event.stopPropagation();
  shortcut.run(context);
  return true;
}
