import { Terminal, X } from "lucide-react";

import type { BottomPanelTab, TerminalSessionTab } from "../../base/workbench";
import type { EditorTheme } from "../preferences";
import "./BottomPanel.css";

interface BottomPanelProps {
  terminalTab: BottomPanelTab;
  setTerminalTab: (tab: BottomPanelTab) => void;
  editorTheme: EditorTheme;
  flutterOutput: string[];
  projectPath: string | null;
  defaultTerminalPath: string;
  terminalSessions: TerminalSessionTab[];
  activeTerminalId: string | null;
  setActiveTerminalId: (id: string | null) => void;
  createTerminal: () => void;
  closeTerminalPanel: () => void;
  visible: boolean;
}

const views: [BottomPanelTab, string][] = [
  ["terminal", "Terminal"],
  ["output", "Output"],
  ["debug", "Debug Console"],
];

// Stand-in until the terminal emulators land: the panel's tabs, the session list and the
// Flutter output.
export function BottomPanel(props: BottomPanelProps) {
  const { terminalTab, terminalSessions, flutterOutput } = props;
  return (
    <section
      className={`panel terminal-panel terminal-position-bottom${props.visible ? "" : " terminal-panel-hidden"}`}
      data-theme={props.editorTheme}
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
              onClick={() => props.setTerminalTab(tab)}
            >
              {label}
            </button>
          ))}
        </div>
        {terminalTab === "terminal" && (
          <div className="terminal-session-tabs" role="tablist" aria-label="Terminal sessions">
            {terminalSessions.map((session) => (
              <button
                key={session.id}
                type="button"
                role="tab"
                aria-selected={session.id === props.activeTerminalId}
                className={`terminal-session-tab${session.id === props.activeTerminalId ? " active" : ""}`}
                onClick={() => props.setActiveTerminalId(session.id)}
              >
                <Terminal size={12} />
                <span>{session.name}</span>
              </button>
            ))}
          </div>
        )}
        <div className="terminal-header-actions">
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
      <div className="terminal-body">
        {terminalTab === "terminal" &&
          (terminalSessions.length === 0 ? (
            <div className="terminal-empty">
              <span>No terminal sessions</span>
              <button type="button" className="small-action-button" onClick={props.createTerminal}>
                + New Terminal
              </button>
            </div>
          ) : null)}
        {terminalTab === "output" &&
          (flutterOutput.length > 0 ? (
            <pre className="terminal-output">{flutterOutput.join("\n")}</pre>
          ) : (
            <div className="terminal-empty">
              <span>No output yet</span>
              <span>Build or run your project to see output here.</span>
            </div>
          ))}
        {terminalTab === "debug" && (
          <div className="terminal-empty">
            <span>Debug Console</span>
            <span>Debug messages will appear here when a debug session is active.</span>
          </div>
        )}
      </div>
    </section>
  );
}
