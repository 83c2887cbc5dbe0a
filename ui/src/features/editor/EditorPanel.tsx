import Editor from "@monaco-editor/react";
import type { Monaco, OnMount } from "@monaco-editor/react";
import { useEffect, useEffectEvent, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { RefObject } from "react";

import { useActiveInView } from "../lists";

import type { EditorTab } from "./editorPaths";
import { defineEditorThemes, editorThemeName } from "./editorThemes";
import { languageForPath } from "./languageForPath";
import { createModelInSlices, loadMonaco, releaseEditor } from "./monacoRuntime";
import type { CodeEditor } from "./useFileSaving";
import "./EditorPanel.css";

// The preferences the code editor follows (the shell's editor preferences record).
export interface CodeEditorPreferences {
  editorFontSize: number;
  wordWrap: boolean;
  editorTheme: string;
  showMinimap: boolean;
  showLineNumbers: boolean;
  tabSize: number;
}

interface EditorPanelProps {
  openTabs: EditorTab[];
  activeTab: string | null;
  setActiveTab: (path: string) => void;
  requestCloseTab: (path: string) => void;
  onChange: (value?: string) => void;
  editorRef: RefObject<CodeEditor | null>;
  // Called once per mount of the editor instance.
  onEditorMount?: (editor: CodeEditor) => void;
  // Where the keyboard was when the user asked for the active tab.
  focusClaimRef?: RefObject<Element | null>;
  preferences: CodeEditorPreferences;
}

const loadingText = "Loading...";

// Above this many characters a text opens as plain text with the editor's costly features
// off: highlighting, the minimap, folding, wrapping, suggestions and the highlights that
// follow the cursor would each cost seconds on it.
export const largeFileLength = 20 * 1024 * 1024;
export const largeFileNote =
  "Large file: highlighting, minimap, folding, wrapping and suggestions are off";

export function isLargeText(text: string): boolean {
  return text.length > largeFileLength;
}

const largeFileOptions = {
  minimap: { enabled: false },
  folding: false,
  wordWrap: "off" as const,
  occurrencesHighlight: "off" as const,
  selectionHighlight: false,
  matchBrackets: "never" as const,
  links: false,
  codeLens: false,
  quickSuggestions: false,
  wordBasedSuggestions: "off" as const,
  suggestOnTriggerCharacters: false,
  stickyScroll: { enabled: false },
  unicodeHighlight: { ambiguousCharacters: false, invisibleCharacters: false },
  guides: { indentation: false, bracketPairs: false },
  renderWhitespace: "none" as const,
};

function tabTitle(tab: EditorTab): string | undefined {
  const notes = [
    ...(tab.changedOnDisk ? ["changed on disk"] : []),
    ...(isLargeText(tab.content) ? [largeFileNote] : []),
  ];
  return notes.length > 0 ? `${tab.name} (${notes.join("; ")})` : undefined;
}

type ViewState = NonNullable<ReturnType<CodeEditor["saveViewState"]>>;

// Each tab gets its own text model, so undo never brings one tab's text into another.
function modelPath(tabPath: string): string {
  return `inmemory://tab/${encodeURIComponent(tabPath)}`;
}

// The editor's code loads once `wanted`, when a tab first needs it: evaluating it holds the
// page for most of a second, which must come neither between a project's opening and its
// first answers nor under the user's first clicks after it.
function useMonaco(wanted: boolean): Monaco | null {
  const [monaco, setMonaco] = useState<Monaco | null>(null);
  const loaded = monaco !== null;
  useEffect(() => {
    if (!wanted || loaded) {
      return;
    }
    let current = true;
    loadMonaco().then(
      (loaded) => current && setMonaco(loaded),
      (error: unknown) => console.error("Failed to load the code editor:", error),
    );
    return () => {
      current = false;
    };
  }, [wanted, loaded]);
  return monaco;
}

// Whether the model of the active tab, when its text is large, is still being made a slice
// at a time (the editor would otherwise make it in one go as it opens the tab).
function useLargeModel(monaco: Monaco | null, tab: EditorTab | null): boolean {
  const [, setMade] = useState(0);
  const uri = tab ? modelPath(tab.path) : null;
  const content = tab?.content ?? "";
  const waiting =
    monaco !== null &&
    uri !== null &&
    isLargeText(content) &&
    monaco.editor.getModel(monaco.Uri.parse(uri)) === null;
  useEffect(() => {
    if (!waiting || monaco === null || uri === null) {
      return;
    }
    let cancelled = false;
    createModelInSlices(monaco, content, uri, () => cancelled).then(
      (made) => made && setMade((count) => count + 1),
      (error: unknown) => console.error("Failed to load the large file:", error),
    );
    return () => {
      cancelled = true;
    };
  }, [waiting, monaco, uri, content]);
  return waiting;
}

export function EditorPanel({
  openTabs,
  activeTab,
  setActiveTab,
  requestCloseTab,
  onChange,
  editorRef,
  onEditorMount,
  focusClaimRef,
  preferences,
}: EditorPanelProps) {
  const activeEditorTab = openTabs.find((tab) => tab.path === activeTab) ?? null;
  const monaco = useMonaco(activeEditorTab !== null);
  const modelWaiting = useLargeModel(monaco, activeEditorTab);
  const { editorFontSize, wordWrap, showMinimap, showLineNumbers, tabSize } = preferences;
  const large = (activeEditorTab?.content.length ?? 0) > largeFileLength;
  const options = useMemo(
    () => ({
      minimap: {
        enabled: showMinimap,
        side: "right" as const,
        size: "proportional" as const,
        showSlider: "mouseover" as const,
      },
      fontSize: editorFontSize,
      lineNumbers: showLineNumbers ? ("on" as const) : ("off" as const),
      tabSize,
      wordWrap: wordWrap ? ("on" as const) : ("off" as const),
      automaticLayout: true,
      scrollbar: { verticalScrollbarSize: 8, horizontalScrollbarSize: 8, useShadows: false },
      padding: { top: 10 },
      scrollBeyondLastLine: false,
      ...(large ? largeFileOptions : {}),
    }),
    [editorFontSize, large, showLineNumbers, showMinimap, tabSize, wordWrap],
  );

  // The editor's wrapper hides the element the editor is made in until it is made, so the
  // editor measured nothing and, on showing, laid itself out and drew itself again frames later.
  // Told the size it will show at, measured as it comes to show, it draws once.
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  const showsEditor = activeEditorTab !== null && monaco !== null && !modelWaiting;
  const creationOptions = useMemo(
    () =>
      showsEditor && container !== null
        ? {
            ...options,
            dimension: { width: container.clientWidth, height: container.clientHeight },
          }
        : options,
    [container, options, showsEditor],
  );

  // Each open tab's scroll, cursor and folds while another is shown, by model; kept here rather
  // than by the editor's wrapper, which would keep them for every file ever shown.
  const [viewStates] = useState(() => new Map<string, ViewState>());
  // Taken from the editor as the shown tab changes, before the editor shows the next one.
  useLayoutEffect(() => {
    return () => {
      // The editor of now: it may have mounted since the tab came to the front.
      const editor = editorRef.current;
      const model = editor?.getModel();
      const state = editor?.saveViewState();
      if (model && state) {
        viewStates.set(model.uri.toString(true), state);
      }
    };
  }, [activeTab, editorRef, viewStates]);

  // Models of closed tabs go with them, and so do their view states; a model not shown
  // follows its tab's text (a file reloaded from disk), since the editor sets the text only of
  // the model it shows. A large model is compared by the text it was last given, never by its
  // own text, which would be joined anew for the comparison.
  const givenTexts = useRef(new WeakMap<object, string>());
  useEffect(() => {
    if (!monaco) {
      return;
    }
    // By the text the editor gives a model's address, which decodes what the path encodes.
    const open = new Map(
      openTabs.map((tab) => [monaco.Uri.parse(modelPath(tab.path)).toString(true), tab.content]),
    );
    for (const uri of viewStates.keys()) {
      if (!open.has(uri)) {
        viewStates.delete(uri);
      }
    }
    for (const model of monaco.editor.getModels()) {
      const uri = model.uri.toString(true);
      if (!uri.startsWith("inmemory://tab/") || model.isAttachedToEditor()) {
        continue;
      }
      const content = open.get(uri);
      if (content === undefined) {
        model.dispose();
        continue;
      }
      const large = model.getValueLength() > largeFileLength;
      if (large && !givenTexts.current.has(model)) {
        givenTexts.current.set(model, content);
      } else if (large ? givenTexts.current.get(model) !== content : model.getValue() !== content) {
        model.setValue(content);
        givenTexts.current.set(model, content);
      }
    }
  }, [monaco, openTabs, viewStates]);

  // With the last tab closed the editor has gone with it; what it held goes too.
  const noTabs = openTabs.length === 0;
  useEffect(() => {
    if (monaco && noTabs) {
      releaseEditor(monaco).catch((error: unknown) =>
        console.error("Failed to release the code editor:", error),
      );
    }
  }, [monaco, noTabs]);

  // The active tab stays in the strip's view, however many tabs are open.
  const stripRef = useRef<HTMLDivElement>(null);
  useActiveInView(stripRef, ".editor-tab.active", `${activeTab}\n${openTabs.length}`);

  // A tab that opens or comes to the front takes the keyboard, as in any editor, unless the
  // user has put it somewhere else since asking for the tab (a file may take seconds to load).
  const panelRef = useRef<HTMLElement>(null);
  const takeKeyboard = (editor: CodeEditor) => {
    const now = document.activeElement;
    const claim = focusClaimRef?.current ?? null;
    if (focusClaimRef) {
      focusClaimRef.current = null;
    }
    if (
      now === null ||
      now === document.body ||
      now === claim ||
      panelRef.current?.contains(now) === true
    ) {
      editor.focus();
    }
  };
  const takeKeyboardOnChange = useEffectEvent(() => {
    if (editorRef.current) {
      takeKeyboard(editorRef.current);
    }
  });
  useEffect(() => {
    if (activeTab !== null) {
      takeKeyboardOnChange();
    }
  }, [activeTab]);

  const handleMount: OnMount = (editor) => {
    editorRef.current = editor;
    const restore = () => {
      const state = viewStates.get(editor.getModel()?.uri.toString(true) ?? "");
      if (state) {
        editor.restoreViewState(state);
      }
    };
    restore();
    editor.onDidChangeModel(restore);
    takeKeyboard(editor);
    editor.onDidDispose(() => {
      if (editorRef.current === editor) {
        editorRef.current = null;
      }
    });
    onEditorMount?.(editor);
  };

  return (
    <section className="panel editor-panel" ref={panelRef}>
      <div
        className="editor-tabs"
        role="tablist"
        ref={stripRef}
        onWheel={(event) => {
          // A plain wheel scrolls the strip sideways.
          if (Math.abs(event.deltaY) > Math.abs(event.deltaX)) {
            event.currentTarget.scrollLeft += event.deltaY;
          }
        }}
      >
        {openTabs.map((tab) => (
          <div
            key={tab.path}
            role="tab"
            aria-selected={tab.path === activeTab}
            className={`editor-tab${tab.path === activeTab ? " active" : ""}`}
            title={tabTitle(tab)}
            onClick={() => setActiveTab(tab.path)}
          >
            <span className="editor-tab-label">
              {tab.dirty && <span className="dirty-dot">●</span>}
              {tab.name}
            </span>
            {/* Outside the label, so that a long name's ellipsis never hides it. */}
            {tab.changedOnDisk && (
              <span className="editor-tab-disk-changed" aria-label="Changed on disk">
                !
              </span>
            )}
            {isLargeText(tab.content) && (
              <span className="editor-tab-large" aria-label={largeFileNote}>
                large
              </span>
            )}
            <button
              type="button"
              className="editor-tab-close"
              aria-label={`Close ${tab.name}`}
              onClick={(event) => {
                event.stopPropagation();
                requestCloseTab(tab.path);
              }}
            >
              ×
            </button>
          </div>
        ))}
      </div>
      <div className="editor-container" ref={setContainer}>
        {activeEditorTab === null ? (
          <div className="editor-empty">
            <strong>Halbor Studio</strong>
            <span>Select a file from the Project Explorer</span>
          </div>
        ) : !showsEditor ? (
          <div className="editor-loading">{loadingText}</div>
        ) : (
          <Editor
            height="100%"
            path={modelPath(activeEditorTab.path)}
            value={activeEditorTab.content}
            language={large ? "plaintext" : languageForPath(activeEditorTab.path)}
            theme={editorThemeName(preferences.editorTheme)}
            options={creationOptions}
            loading={loadingText}
            beforeMount={defineEditorThemes}
            onMount={handleMount}
            onChange={onChange}
            saveViewState={false}
          />
        )}
      </div>
    </section>
  );
}
