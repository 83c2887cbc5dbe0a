import type { EditorTab } from "./editorPaths";

// The open tabs of one window as plain data, changed only through `editorTabsReducer`.
export interface EditorTabsState {
  tabs: EditorTab[];
  activeTab: string | null;
  // A save, revert or close-all under way; the operations refuse a second one meanwhile.
  saving: boolean;
  // The number the next "Untitled-N" takes; numbers are never reused in a window.
  nextUntitled: number;
  // Each tab's text as last read or written, by tab path: an edit back to it is clean again.
  saved: Readonly<Record<string, string>>;
}

export type EditorTabsAction =
  | { type: "open"; tab: EditorTab }
  | { type: "newFile"; createdAt: number }
  | { type: "activate"; path: string | null }
  | { type: "edit"; path: string; content: string }
  // A write of `text` finished; `changes` renames the tab after a Save As.
  | { type: "written"; path: string; text: string; changes?: Partial<EditorTab> }
  | { type: "reverted"; path: string; content: string }
  // The file under a tab was changed by someone else (a replace across the project).
  | { type: "changedOnDisk"; path: string; content: string }
  | { type: "close"; path: string }
  | { type: "closeAll" }
  | { type: "saving"; saving: boolean };

export const initialEditorTabs: EditorTabsState = {
  tabs: [],
  activeTab: null,
  saving: false,
  nextUntitled: 1,
  saved: {},
};

function withSaved(
  saved: Readonly<Record<string, string>>,
  path: string,
  text: string | null,
): Record<string, string> {
  const rest = Object.fromEntries(Object.entries(saved).filter(([key]) => key !== path));
  return text === null ? rest : { ...rest, [path]: text };
}

function updateTab(
  state: EditorTabsState,
  path: string,
  update: (tab: EditorTab) => EditorTab,
): EditorTabsState {
  return { ...state, tabs: state.tabs.map((tab) => (tab.path === path ? update(tab) : tab)) };
}

function withoutDiskMark(tab: EditorTab): EditorTab {
  const rest = { ...tab };
  delete rest.changedOnDisk;
  return rest;
}

export function editorTabsReducer(
  state: EditorTabsState,
  action: EditorTabsAction,
): EditorTabsState {
  switch (action.type) {
    case "open":
      return {
        ...state,
        tabs: [...state.tabs, action.tab],
        activeTab: action.tab.path,
        saved: withSaved(state.saved, action.tab.path, action.tab.content),
      };
    case "newFile": {
      const number = state.nextUntitled;
      const tab = {
        path: `untitled:${number}:${action.createdAt}`,
        name: `Untitled-${number}`,
        content: "",
        dirty: false,
      };
      return {
        ...state,
        tabs: [...state.tabs, tab],
        activeTab: tab.path,
        nextUntitled: number + 1,
        saved: withSaved(state.saved, tab.path, ""),
      };
    }
    case "activate":
      return { ...state, activeTab: action.path };
    case "edit":
      return updateTab(state, action.path, (tab) => ({
        ...tab,
        content: action.content,
        dirty: action.content !== state.saved[action.path],
      }));
    case "written": {
      const { path, text, changes = {} } = action;
      const target = changes.path;
      // Another tab of the file just overwritten would show stale text under the same name.
      const tabs = state.tabs
        .filter((tab) => target === undefined || tab.path === path || tab.path !== target)
        .map((tab) => {
          if (tab.path !== path) {
            return tab;
          }
          // Clean, unless the user typed on while the text was written.
          const typedOn = tab.content !== text;
          const written = { ...withoutDiskMark(tab), ...changes };
          return { ...written, content: typedOn ? tab.content : text, dirty: typedOn };
        });
      const activeTab = target !== undefined && state.activeTab === path ? target : state.activeTab;
      const saved =
        target === undefined
          ? withSaved(state.saved, path, text)
          : withSaved(withSaved(state.saved, path, null), target, text);
      return { ...state, tabs, activeTab, saved };
    }
    case "reverted":
      return {
        ...updateTab(state, action.path, (tab) => ({
          ...withoutDiskMark(tab),
          content: action.content,
          dirty: false,
        })),
        saved: withSaved(state.saved, action.path, action.content),
      };
    case "changedOnDisk":
      return {
        ...updateTab(state, action.path, (tab) =>
          tab.dirty
            ? { ...tab, changedOnDisk: true }
            : { ...withoutDiskMark(tab), content: action.content },
        ),
        saved: withSaved(state.saved, action.path, action.content),
      };
    case "close": {
      const index = state.tabs.findIndex((tab) => tab.path === action.path);
      if (index < 0) {
        return state;
      }
      const tabs = state.tabs.filter((tab) => tab.path !== action.path);
      const saved = withSaved(state.saved, action.path, null);
      if (state.activeTab !== action.path) {
        return { ...state, tabs, saved };
      }
      const next = tabs[index - 1] ?? tabs[index] ?? tabs[tabs.length - 1];
      return { ...state, tabs, activeTab: next ? next.path : null, saved };
    }
    case "closeAll":
      return { ...state, tabs: [], activeTab: null, saved: {} };
    case "saving":
      return { ...state, saving: action.saving };
  }
}

export interface EditorTabsStore {
  get: () => EditorTabsState;
  dispatch: (action: EditorTabsAction) => void;
  subscribe: (listener: () => void) => () => void;
}

// The one home of the tab state: the view subscribes to it, and an operation that awaits the
// back end reads it again afterwards, so it never acts on a tab list from before the await.
export function createEditorTabsStore(): EditorTabsStore {
  let state = initialEditorTabs;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    dispatch: (action) => {
      const next = editorTabsReducer(state, action);
      if (next !== state) {
        state = next;
        listeners.forEach((listener) => listener());
      }
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
