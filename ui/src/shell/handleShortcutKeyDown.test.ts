import { describe, expect, it, vi } from "vitest";

import type { ShortcutContext } from "./handleShortcutKeyDown";
import { handleShortcutKeyDown } from "./handleShortcutKeyDown";

function context(overrides: Partial<ShortcutContext> = {}): ShortcutContext {
  return {
    hasActiveTab: true,
    terminalVisible: true,
    openNewWindow: vi.fn(),
    handleNewFile: vi.fn(),
    handleOpenFilePicker: vi.fn(),
    handleSaveFile: vi.fn(),
    handleSaveFileAs: vi.fn(),
    handleSaveAll: vi.fn(),
    closeActiveTab: vi.fn(),
    cycleTab: vi.fn(),
    createTerminal: vi.fn(),
    closeTerminalPanel: vi.fn(),
    focusTerminal: vi.fn(),
    selectSidePanel: vi.fn(() => true),
    focusSearchInput: vi.fn(),
    openSearchReplace: vi.fn(),
    toggleExplorer: vi.fn(),
    ...overrides,
  };
}

function key(keys: string) {
  const parts = keys.split("+");
  return {
    code: parts[parts.length - 1],
    ctrlKey: parts.includes("Ctrl"),
    shiftKey: parts.includes("Shift"),
    altKey: parts.includes("Alt"),
    metaKey: parts.includes("Meta"),
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  };
}

type Expectation = [keyof ShortcutContext, ...unknown[]] | null;

describe("handleShortcutKeyDown", () => {
  it.each<[string, Expectation]>([
    ["Ctrl+KeyR", null],
    ["Ctrl+Shift+KeyR", null],
    ["F5", null],
    ["Ctrl+F5", null],
    ["Shift+F5", null],
    ["Ctrl+Shift+KeyN", ["openNewWindow"]],
    ["Ctrl+KeyN", ["handleNewFile"]],
    ["Ctrl+KeyO", ["handleOpenFilePicker"]],
    ["Ctrl+Shift+KeyS", ["handleSaveFileAs"]],
    ["Ctrl+Alt+KeyS", ["handleSaveAll"]],
    ["Ctrl+KeyS", ["handleSaveFile"]],
    ["Ctrl+KeyW", ["closeActiveTab"]],
    ["Ctrl+Tab", ["cycleTab", false]],
    ["Ctrl+Shift+Tab", ["cycleTab", true]],
    ["Ctrl+Shift+Backquote", ["createTerminal"]],
    ["Ctrl+Backquote", ["closeTerminalPanel"]],
    ["Ctrl+Shift+KeyE", ["selectSidePanel", "explorer"]],
    ["Ctrl+Shift+KeyF", ["selectSidePanel", "search"]],
    ["Ctrl+Shift+KeyH", ["openSearchReplace"]],
    ["Ctrl+Shift+KeyG", ["selectSidePanel", "git"]],
    ["Ctrl+Shift+KeyD", ["selectSidePanel", "devices"]],
    ["Ctrl+Shift+KeyB", ["selectSidePanel", "builds"]],
    ["Ctrl+Comma", ["selectSidePanel", "settings"]],
    ["Ctrl+KeyB", ["toggleExplorer"]],
  ])("%s is swallowed and runs its action", (keys, expected) => {
    const c = context();
    const event = key(keys);
    expect(handleShortcutKeyDown(event, c)).toBe(true);
    expect(event.preventDefault).toHaveBeenCalled();
    expect(event.stopPropagation).toHaveBeenCalled();
    const called = Object.entries(c).filter(
      ([, value]) => vi.isMockFunction(value) && value.mock.calls.length > 0,
    );
    if (expected === null) {
      expect(called).toEqual([]);
    } else {
      const [name, ...args] = expected;
      expect(called.map(([n]) => n)).toEqual([name]);
      expect(c[name]).toHaveBeenCalledWith(...args);
    }
  });

  it.each([
    "Alt+F5",
    "Meta+F5",
    "KeyS",
    "Ctrl+Alt+KeyN",
    "Ctrl+Shift+Alt+KeyS",
    "Ctrl+KeyZ",
    "Ctrl+Shift+Comma",
    "Alt+KeyB",
  ])("%s passes on untouched", (keys) => {
    const event = key(keys);
    expect(handleShortcutKeyDown(event, context())).toBe(false);
    expect(event.preventDefault).not.toHaveBeenCalled();
    expect(event.stopPropagation).not.toHaveBeenCalled();
  });

  it.each<[string, boolean]>([
    ["Ctrl+KeyW", false],
    ["Ctrl+KeyB", false],
    ["Ctrl+KeyR", false],
    ["Ctrl+KeyS", false],
    ["Ctrl+KeyN", false],
    ["Ctrl+Alt+KeyS", false],
    ["Alt+KeyB", false],
    ["Ctrl+Shift+KeyF", true],
    ["Ctrl+Shift+KeyS", true],
    ["Ctrl+Shift+Backquote", true],
    ["Ctrl+Backquote", true],
    ["Ctrl+Tab", true],
    ["Ctrl+Comma", true],
    ["F5", true],
  ])("in a terminal, %s stays with the workbench: %s", (keys, taken) => {
    const event = key(keys);
    expect(handleShortcutKeyDown(event, context(), true)).toBe(taken);
    expect(event.preventDefault).toHaveBeenCalledTimes(taken ? 1 : 0);
  });

  it("swallows the save and close keys without an active tab but does nothing", () => {
    const c = context({ hasActiveTab: false });
    for (const keys of ["Ctrl+KeyS", "Ctrl+Shift+KeyS", "Ctrl+KeyW"]) {
      const event = key(keys);
      expect(handleShortcutKeyDown(event, c)).toBe(true);
    }
    expect(c.handleSaveFile).not.toHaveBeenCalled();
    expect(c.handleSaveFileAs).not.toHaveBeenCalled();
    expect(c.closeActiveTab).not.toHaveBeenCalled();
  });

  it("opens a hidden bottom panel on Ctrl+` instead of closing it", () => {
    const c = context({ terminalVisible: false });
    handleShortcutKeyDown(key("Ctrl+Backquote"), c);
    expect(c.focusTerminal).toHaveBeenCalled();
    expect(c.closeTerminalPanel).not.toHaveBeenCalled();
  });

  it("focuses the search input on the next turn only when the search panel was shown", () => {
    vi.useFakeTimers();
    try {
      const shown = context();
      handleShortcutKeyDown(key("Ctrl+Shift+KeyF"), shown);
      expect(shown.focusSearchInput).not.toHaveBeenCalled();
      vi.runAllTimers();
      expect(shown.focusSearchInput).toHaveBeenCalledTimes(1);

      const hidden = context({ selectSidePanel: vi.fn(() => false) });
      handleShortcutKeyDown(key("Ctrl+Shift+KeyF"), hidden);
      vi.runAllTimers();
      expect(hidden.focusSearchInput).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});
