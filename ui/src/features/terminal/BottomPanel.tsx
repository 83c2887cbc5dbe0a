import { Plus, Terminal, Trash2, X } from "lucide-react";
import { lazy, Suspense, useEffect, useMemo, useRef } from "react";
import type { RefObject } from "react";

import { ansiRuns, extendedColour } from "../../base/ansiText";
import { outputText } from "../../base/outputText";
import type { BottomPanelTab, TerminalActions, TerminalSessionTab } from "../../base/workbench";
import { useActiveInView } from "../lists";

import { terminalThemeColors } from "./terminalTheme";

import "./BottomPanel.css";

// xterm.js is most of the page's code and the first view has no terminal: it loads with the
// first terminal session.
const TerminalView = lazy(() =>
  import("./TerminalView").then((module) => ({ default: module.TerminalView })),
);

interface BottomPanelProps {
  terminalTab: BottomPanelTab;
  showTab: (tab: BottomPanelTab) => void;
  terminalPosition: "bottom";
  editorTheme: string;
  flutterOutput: string[];
  clearOutput: () => void;
  projectPath: string | null;
  defaultTerminalPath: string;
  terminalSessions: TerminalSessionTab[];
  activeTerminalId: string | null;
  selectTerminal: (id: string) => void;
  createTerminal: () => void;
  closeTerminalSession: (id: string) => void;
  renameTerminalSession: (id: string, name: string) => void;
  terminalActionsRef: RefObject<Map<string, TerminalActions>>;
  closeTerminalPanel: () => void;
  visible: boolean;
}

const views: [BottomPanelTab, string][] = [
  ["terminal", "Terminal"],
  ["output", "Output"],
  ["debug", "Debug Console"],
];

function OutputView({
  flutterOutput,
  editorTheme,
}: {
  flutterOutput: string[];
  editorTheme: string;
}) {
  const scrollRef = useRef<HTMLPreElement>(null);
  // The tools' colours in the emulator's palette; their other escapes never show raw.
  const runs = useMemo(() => ansiRuns(outputText(flutterOutput)), [flutterOutput]);
  const palette = terminalThemeColors(editorTheme);
  const colours = [
    palette.black,
    palette.red,
    palette.green,
    palette.yellow,
    palette.blue,
    palette.magenta,
    palette.cyan,
    palette.white,
  ];
  const colourOf = (index: number) => (index < 16 ? colours[index % 8] : extendedColour(index));
  useEffect(() => {
    const element = scrollRef.current;
    element?.scrollTo?.({ top: element.scrollHeight, behavior: "smooth" });
  }, [flutterOutput]);

  if (flutterOutput.length === 0) {
    return (
      <div className="terminal-empty-state">
        <span className="terminal-empty-icon">
          <Terminal size={18} />
        </span>
        <span className="terminal-empty-title">No output yet</span>
        <span className="terminal-empty-text">Build or run your project to see output here.</span>
      </div>
    );
  }
  return (
    <pre ref={scrollRef} className="terminal-output">
      {runs.map((run, index) =>
        run.colour === null && !run.bold ? (
          run.text
        ) : (
          <span
            key={index}
            style={{
              color: run.colour === null ? undefined : colourOf(run.colour),
              fontWeight: run.bold ? 700 : undefined,
            }}
          >
            {run.text}
          </span>
        ),
      )}
    </pre>
  );
}

// The workspace's bottom panel: the terminal sessions, the Flutter output and the debug
// console placeholder.
export function BottomPanel(props: BottomPanelProps) {
  const {
    terminalTab,
    terminalSessions,
    activeTerminalId,
    terminalActionsRef,
    editorTheme,
    visible,
  } = props;
  const onTerminalView = terminalTab === "terminal";

  // The active session stays in the strip's view, however many sessions there are.
  const sessionStripRef = useRef<HTMLDivElement>(null);
  useActiveInView(
    sessionStripRef,
    ".terminal-session-tab.active",
    `${activeTerminalId}\n${terminalSessions.length}\n${onTerminalView}\n${visible}`,
  );

  const clear = () => {
    if (terminalTab === "terminal") {
      if (activeTerminalId !== null) {
        terminalActionsRef.current.get(activeTerminalId)?.clear();
      }
    } else if (terminalTab === "output") {
      props.clearOutput();
    }
  };

  const rename = (session: TerminalSessionTab) => {
    const answer = window.prompt("Rename terminal", session.name);
    const name = answer?.trim() ?? "";
    if (name !== "") {
      props.renameTerminalSession(session.id, name);
    }
  };

  return (
    <section
      className={`panel terminal-panel terminal-position-${props.terminalPosition}${visible ? "" : " terminal-panel-hidden"}`}
      data-theme={editorTheme}
    >
      <div className="terminal-header">
        <div className="terminal-tabs" role="tablist" aria-label="Terminal views">
          {views.map(([tab, label]) => (
            <button
              key={tab}
              type="button"
              role="tab"
              aria-selected={terminalTab === tab}
              className={`terminal-tab${terminalTab === tab ? " active" : ""}`}
              onClick={() => props.showTab(tab)}
            >
              {label}
            </button>
          ))}
        </div>
        {onTerminalView && (
          <div
            className="terminal-session-tabs"
            role="tablist"
            aria-label="Terminal sessions"
            ref={sessionStripRef}
          >
            {terminalSessions.map((session) => (
              <div
                key={session.id}
                className={`terminal-session-tab${session.id === activeTerminalId ? " active" : ""}`}
              >
                <button
                  type="button"
                  role="tab"
                  aria-selected={session.id === activeTerminalId}
                  className="terminal-session-button"
                  title={`${session.name} (double-click to rename)`}
                  onClick={() => props.selectTerminal(session.id)}
                  onDoubleClick={() => rename(session)}
                >
                  <Terminal size={12} />
                  <span className="terminal-session-name">{session.name}</span>
                </button>
                <button
                  type="button"
                  className="terminal-session-kill"
                  title={`Kill ${session.name}`}
                  aria-label={`Kill ${session.name}`}
                  onClick={() => props.closeTerminalSession(session.id)}
                >
                  <X size={12} />
                </button>
              </div>
            ))}
          </div>
        )}
        <div className="terminal-header-actions">
          <button
            type="button"
            className="terminal-action-button"
            title={terminalTab === "output" ? "Clear Output" : "Clear Terminal"}
            onClick={clear}
          >
            <Trash2 size={13} />
            <span>Clear</span>
          </button>
          {onTerminalView && (
            <button
              type="button"
              className="terminal-icon-button"
              title="New Terminal (Ctrl+Shift+`)"
              aria-label="New Terminal"
              onClick={props.createTerminal}
            >
              <Plus size={14} />
            </button>
          )}
          <span className="terminal-header-divider" />
          <button
            type="button"
            className="terminal-icon-button"
            title="Close Terminal"
            aria-label="Close Terminal"
            onClick={props.closeTerminalPanel}
          >
            <X size={14} />
          </button>
        </div>
      </div>
      <div className="terminal-content">
        {onTerminalView && terminalSessions.length === 0 && (
          <div className="terminal-empty-state">
            <span className="terminal-empty-title">No terminal sessions</span>
            <button type="button" className="terminal-new-button" onClick={props.createTerminal}>
              <Plus size={13} /> New Terminal
            </button>
          </div>
        )}
        <Suspense>
          {terminalSessions.map((session) => (
            <TerminalView
              key={session.id}
              terminalId={session.id}
              active={onTerminalView && session.id === activeTerminalId}
              editorTheme={editorTheme}
              projectPath={props.projectPath}
              defaultTerminalPath={props.defaultTerminalPath}
              actionsRef={terminalActionsRef}
            />
          ))}
        </Suspense>
        {terminalTab === "output" && (
          <OutputView flutterOutput={props.flutterOutput} editorTheme={editorTheme} />
        )}
        {terminalTab === "debug" && (
          <div className="terminal-empty-state">
            <span className="terminal-empty-title">Debug Console</span>
            <span className="terminal-empty-text">
              Debug messages will appear here when a debug session is active.
            </span>
          </div>
        )}
      </div>
    </section>
  );
}
