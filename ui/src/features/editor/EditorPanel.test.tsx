import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";

import { EditorPanel, largeFileLength, largeFileNote } from "./EditorPanel";
import type { EditorTab } from "./editorPaths";
import { loadMonaco, releaseEditor } from "./monacoRuntime";
import type { CodeEditor } from "./useFileSaving";

const editorProps = vi.hoisted(() => ({ last: null as Record<string, unknown> | null }));
const runtime = vi.hoisted(() => ({ resolve: null as ((monaco: unknown) => void) | null }));

vi.mock("@monaco-editor/react", () => ({
  default: (props: Record<string, unknown>) => {
    editorProps.last = props;
    return <div data-testid="code-editor" />;
  },
}));

// A large text's model is made a slice at a time, then found by the editor.
const models = vi.hoisted(() => new Set<string>());
vi.mock("./monacoRuntime", () => ({
  loadMonaco: vi.fn(() => new Promise((resolve) => (runtime.resolve = resolve))),
  releaseEditor: vi.fn(() => Promise.resolve()),
  createModelInSlices: (_monaco: unknown, _text: string, uri: string) => {
    models.add(uri);
    return Promise.resolve(true);
  },
}));

const preferences = {
  editorFontSize: 14,
  wordWrap: false,
  editorTheme: "light",
  showMinimap: true,
  showLineNumbers: false,
  tabSize: 4,
};

const tabs: EditorTab[] = [
  { path: "lib/main.dart", name: "main.dart", content: "void main() {}", dirty: true },
  { path: "pubspec.yaml", name: "pubspec.yaml", content: "name: app", dirty: false },
];

// The panel's props but for its tabs, with fresh handlers.
function panelProps(overrides: { preferences?: typeof preferences } = {}) {
  return {
    editorRef: createRef<CodeEditor>(),
    preferences,
    setActiveTab: vi.fn(),
    requestCloseTab: vi.fn(),
    onChange: vi.fn(),
    ...overrides,
  };
}

function renderPanel(activeTab: string | null) {
  const handlers = { setActiveTab: vi.fn(), requestCloseTab: vi.fn(), onChange: vi.fn() };
  render(
    <EditorPanel
      openTabs={tabs}
      activeTab={activeTab}
      editorRef={createRef<CodeEditor>()}
      preferences={preferences}
      {...handlers}
    />,
  );
  return handlers;
}

const fakeMonaco = {
  editor: {
    getModels: () => [],
    getModel: (uri: string) => (models.has(uri) ? {} : null),
    defineTheme: vi.fn(),
  },
  Uri: { parse: (uri: string) => uri },
};

describe("EditorPanel", () => {
  it("loads the code editor only once a tab needs it", async () => {
    vi.mocked(loadMonaco).mockClear();
    const props = panelProps();
    const { rerender } = render(<EditorPanel {...props} openTabs={[]} activeTab={null} />);
    expect(loadMonaco).not.toHaveBeenCalled();
    rerender(<EditorPanel {...props} openTabs={tabs} activeTab="pubspec.yaml" />);
    expect(loadMonaco).toHaveBeenCalledTimes(1);
    await act(async () => runtime.resolve?.(fakeMonaco));
    // Loaded once, it stays for the tabs after the last one closed.
    rerender(<EditorPanel {...props} openTabs={[]} activeTab={null} />);
    rerender(<EditorPanel {...props} openTabs={tabs} activeTab="lib/main.dart" />);
    expect(loadMonaco).toHaveBeenCalledTimes(1);
  });

  it("lets go of the editor once the last tab has closed, and only then", async () => {
    vi.mocked(releaseEditor).mockClear();
    const props = panelProps();
    const { rerender } = render(
      <EditorPanel {...props} openTabs={tabs} activeTab="pubspec.yaml" />,
    );
    await act(async () => runtime.resolve?.(fakeMonaco));
    rerender(<EditorPanel {...props} openTabs={[tabs[0]]} activeTab="lib/main.dart" />);
    expect(releaseEditor).not.toHaveBeenCalled();
    rerender(<EditorPanel {...props} openTabs={[]} activeTab={null} />);
    expect(releaseEditor).toHaveBeenCalledTimes(1);
    expect(releaseEditor).toHaveBeenCalledWith(fakeMonaco);
    // A tab opened again takes up the same editor, which goes again with its last tab.
    rerender(<EditorPanel {...props} openTabs={[tabs[1]]} activeTab="pubspec.yaml" />);
    rerender(<EditorPanel {...props} openTabs={[]} activeTab={null} />);
    expect(releaseEditor).toHaveBeenCalledTimes(2);
  });

  it("draws one tab per open file with the dirty dot, activating on a click and closing without activating", async () => {
    const { setActiveTab, requestCloseTab } = renderPanel("pubspec.yaml");
    const strip = screen.getAllByRole("tab");
    expect(strip.map((tab) => tab.textContent)).toEqual(["●main.dart×", "pubspec.yaml×"]);
    expect(strip[1]).toHaveClass("editor-tab", "active");
    expect(strip[0].querySelector(".dirty-dot")).toHaveTextContent("●");
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Close main.dart" }));
    expect(requestCloseTab).toHaveBeenCalledWith("lib/main.dart");
    expect(setActiveTab).not.toHaveBeenCalled();
    await user.click(strip[0]);
    expect(setActiveTab).toHaveBeenCalledWith("lib/main.dart");
  });

  it("scrolls the strip to the tab that comes to the front, and marks a tab changed on disk", () => {
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
      scrolled.push(this.textContent ?? "");
    });
    const changed = [{ ...tabs[0], changedOnDisk: true }, tabs[1]];
    const props = { ...panelProps(), openTabs: changed };
    const { rerender } = render(<EditorPanel {...props} activeTab="pubspec.yaml" />);
    rerender(<EditorPanel {...props} activeTab="lib/main.dart" />);
    expect(scrolled).toEqual(["pubspec.yaml×", "●main.dart!×"]);
    expect(screen.getByLabelText("Changed on disk")).toBeInTheDocument();
    expect(screen.getAllByRole("tab")[0]).toHaveAttribute("title", "main.dart (changed on disk)");
  });

  it("opens a text above the large size as plain text with the costly features off, and says so in its tab", async () => {
    const log = "I/flutter: frame rendered\n".repeat(Math.ceil(largeFileLength / 26) + 1);
    const withLog = [...tabs, { path: "build.log", name: "build.log", content: log, dirty: false }];
    const props = {
      ...panelProps({ preferences: { ...preferences, wordWrap: true } }),
      openTabs: withLog,
    };
    const { rerender } = render(<EditorPanel {...props} activeTab="build.log" />);
    await act(async () => runtime.resolve?.(fakeMonaco));
    // The editor opens on the model made in slices, not on the text itself.
    expect(models).toEqual(new Set(["inmemory://tab/build.log"]));
    expect(screen.getByTestId("code-editor")).toBeInTheDocument();
    const strip = screen.getAllByRole("tab");
    expect(strip[2]).toHaveAttribute("title", `build.log (${largeFileNote})`);
    expect(screen.getByLabelText(largeFileNote)).toBeInTheDocument();
    expect(strip[0]).not.toHaveAttribute("title");
    expect(editorProps.last?.language).toBe("plaintext");
    expect(editorProps.last?.options).toMatchObject({
      minimap: { enabled: false },
      folding: false,
      wordWrap: "off",
      quickSuggestions: false,
    });
    // A tab of ordinary size keeps the language and the preferences.
    rerender(<EditorPanel {...props} activeTab="lib/main.dart" />);
    expect(editorProps.last?.language).toBe("dart");
    expect(editorProps.last?.options).toMatchObject({ minimap: { enabled: true }, wordWrap: "on" });
  });

  it("shows the empty state without an active tab", () => {
    renderPanel(null);
    expect(screen.getByText("Halbor Studio").tagName).toBe("STRONG");
    expect(screen.getByText("Select a file from the Project Explorer")).toBeInTheDocument();
  });

  it("shows Loading... until the bundled editor has loaded, then binds it to the active tab at its place's size", async () => {
    renderPanel("lib/main.dart");
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    // The panel has been laid out meanwhile; the editor is made at the size it will show at.
    const place = screen.getByText("Loading...").parentElement as HTMLElement;
    Object.defineProperties(place, { clientWidth: { value: 1059 }, clientHeight: { value: 566 } });
    await act(async () => runtime.resolve?.(fakeMonaco));
    expect(screen.getByTestId("code-editor")).toBeInTheDocument();
    expect(editorProps.last).toMatchObject({
      value: "void main() {}",
      language: "dart",
      theme: "halbor-light",
      options: {
        minimap: { enabled: true, side: "right", size: "proportional", showSlider: "mouseover" },
        fontSize: 14,
        lineNumbers: "off",
        tabSize: 4,
        wordWrap: "off",
        automaticLayout: true,
        scrollbar: { verticalScrollbarSize: 8, horizontalScrollbarSize: 8, useShadows: false },
        padding: { top: 10 },
        scrollBeyondLastLine: false,
        dimension: { width: 1059, height: 566 },
      },
    });
  });

  it("keeps each open tab's place while another shows, and forgets a closed tab's", async () => {
    // The code editor as the panel sees it: one model shown at a time, its place taken and
    // given back.
    let shown = "inmemory://tab/lib%2Fmain.dart";
    let place = 0;
    const modelChanged: (() => void)[] = [];
    const restored: unknown[] = [];
    const editor = {
      getModel: () => ({ uri: { toString: () => shown } }),
      saveViewState: () => ({ place }),
      restoreViewState: (state: unknown) => restored.push(state),
      onDidChangeModel: (listener: () => void) => modelChanged.push(listener),
      onDidDispose: vi.fn(),
      focus: vi.fn(),
    };
    const show = (uri: string) => {
      shown = uri;
      modelChanged.forEach((listener) => listener());
    };
    const props = panelProps();
    const { rerender } = render(
      <EditorPanel {...props} openTabs={tabs} activeTab="lib/main.dart" />,
    );
    await act(async () => runtime.resolve?.(fakeMonaco));
    // The wrapper's own store of places, which never forgets a file, is off.
    expect(editorProps.last?.saveViewState).toBe(false);
    act(() => (editorProps.last?.onMount as (editor: unknown) => void)(editor));

    place = 40;
    rerender(<EditorPanel {...props} openTabs={tabs} activeTab="pubspec.yaml" />);
    show("inmemory://tab/pubspec.yaml");
    expect(restored).toEqual([]);
    place = 7;
    rerender(<EditorPanel {...props} openTabs={tabs} activeTab="lib/main.dart" />);
    show("inmemory://tab/lib%2Fmain.dart");
    expect(restored).toEqual([{ place: 40 }]);

    // main.dart closes and opens again: it starts afresh, its old place gone with its tab.
    rerender(<EditorPanel {...props} openTabs={[tabs[1]]} activeTab="pubspec.yaml" />);
    show("inmemory://tab/pubspec.yaml");
    expect(restored).toEqual([{ place: 40 }, { place: 7 }]);
    rerender(<EditorPanel {...props} openTabs={tabs} activeTab="lib/main.dart" />);
    show("inmemory://tab/lib%2Fmain.dart");
    expect(restored).toEqual([{ place: 40 }, { place: 7 }]);
  });

  it("keeps the models of open tabs in folders while another shows, and drops a closed tab's", async () => {
    // Addresses as the editor's own: their text, unencoded, decodes what the path encodes.
    const URI = {
      parse: (address: string) => ({
        toString: (skipEncoding = false) => (skipEncoding ? decodeURIComponent(address) : address),
      }),
    };
    const model = (address: string) => ({
      uri: URI.parse(address),
      isAttachedToEditor: () => false,
      getValueLength: () => 10,
      getValue: () => "void main() {}",
      setValue: vi.fn(),
      dispose: vi.fn(),
    });
    const main = model("inmemory://tab/lib%2Fmain.dart");
    const screen = model("inmemory://tab/lib%2Fscreens%2Fhome_screen.dart");
    const monaco = {
      ...fakeMonaco,
      editor: { ...fakeMonaco.editor, getModels: () => [main, screen] },
      Uri: URI,
    };
    const props = panelProps();
    const open = [
      { ...tabs[0], dirty: false },
      {
        path: "lib/screens/home_screen.dart",
        name: "home_screen.dart",
        content: "void main() {}",
        dirty: false,
      },
      tabs[1],
    ];
    const { rerender } = render(
      <EditorPanel {...props} openTabs={open} activeTab="pubspec.yaml" />,
    );
    await act(async () => runtime.resolve?.(monaco));
    expect(main.dispose).not.toHaveBeenCalled();
    expect(screen.dispose).not.toHaveBeenCalled();
    rerender(<EditorPanel {...props} openTabs={[open[0], open[2]]} activeTab="pubspec.yaml" />);
    expect(main.dispose).not.toHaveBeenCalled();
    expect(screen.dispose).toHaveBeenCalled();
  });
});
