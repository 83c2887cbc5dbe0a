import { useEffect, useLayoutEffect, useRef } from "react";
import type { RefObject } from "react";

import { describeError } from "../../base/describeError";
import type { TerminalActions } from "../../base/workbench";
import { invoke, listen, opener } from "../../bridge";

import { createTerminalAdapter } from "./terminalAdapter";
import type { TerminalAdapter } from "./terminalAdapter";
import { terminalThemeColors } from "./terminalTheme";
import "./TerminalView.css";

interface TerminalViewProps {
  terminalId: string;
  active: boolean;
  editorTheme: string;
  projectPath: string | null;
  defaultTerminalPath: string;
  actionsRef: RefObject<Map<string, TerminalActions>>;
}

const red = "\x1b[31m";
const reset = "\x1b[0m";

function ignore() {}

// Moves a running shell to another folder. The path is quoted for the shell so that no
// character of a folder name can run anything.
export function changeDirectoryLine(path: string, userAgent: string): string {
  if (userAgent.includes("Windows")) {
    return `cd /d "${path}"\r`;
  }
  return `cd '${path.replaceAll("'", "'\\''")}'\r`;
}

// One terminal emulator bound to the back end's terminal of the same id: it lives from mount
// to unmount, and hidden views keep their session and keep writing its output.
export function TerminalView({
  terminalId,
  active,
  editorTheme,
  projectPath,
  defaultTerminalPath,
  actionsRef,
}: TerminalViewProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const adapterRef = useRef<TerminalAdapter | null>(null);
  const lastCwdRef = useRef<string | null>(null);
  // The mount reads these as they are at that moment.
  const latest = useRef({ editorTheme, projectPath, defaultTerminalPath });
  useLayoutEffect(() => {
    latest.current = { editorTheme, projectPath, defaultTerminalPath };
  }, [editorTheme, projectPath, defaultTerminalPath]);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) {
      return;
    }
    const actions = actionsRef.current;
    const adapter = createTerminalAdapter(container, {
      palette: terminalThemeColors(latest.current.editorTheme),
      openLink: (uri) => void opener.openUrl(uri).catch(ignore),
    });
    adapterRef.current = adapter;
    lastCwdRef.current = null;
    actions.set(terminalId, { focus: () => adapter.focus(), clear: () => adapter.clear() });
    adapter.onData((data) => void invoke("write_terminal", { terminalId, data }).catch(ignore));
    adapter.onResize(
      ({ rows, cols }) => void invoke("resize_terminal", { terminalId, rows, cols }).catch(ignore),
    );

    let unmounted = false;
    const unlisteners: (() => void)[] = [];
    const start = async () => {
      const registered = await Promise.all([
        listen("terminal-output", (payload) =>
          payload.terminal_id === terminalId ? adapter.write(payload.data) : undefined,
        ),
        listen("terminal-exit", (payload) => {
          if (payload.terminal_id === terminalId) {
            void adapter.write(`\r\n${red}[Terminal process exited]${reset}\r\n`);
          }
        }),
      ]);
      if (unmounted) {
        registered.forEach((unlisten) => unlisten());
        return;
      }
      unlisteners.push(...registered);

      const { projectPath: project, defaultTerminalPath: fallback } = latest.current;
      const trimmed = project?.trim() ?? "";
      const cwd = trimmed !== "" ? trimmed : fallback;
      const { rows, cols } = adapter.size;
      invoke("start_terminal", { terminalId, cwd, rows, cols }).then(
        (alreadyRunning) => {
          if (unmounted) {
            return;
          }
          lastCwdRef.current = cwd;
          if (alreadyRunning) {
            void invoke("write_terminal", { terminalId, data: "\r" }).catch(ignore);
          }
        },
        (error: unknown) => {
          if (!unmounted) {
            void adapter.write(
              `${red}Failed to start terminal: ${describeError(error)}${reset}\r\n`,
            );
          }
        },
      );
      adapter.fit();
      adapter.observeSize();
    };
    void start();

    return () => {
      unmounted = true;
      unlisteners.forEach((unlisten) => unlisten());
      actions.delete(terminalId);
      adapter.dispose();
      adapterRef.current = null;
      void invoke("stop_terminal", { terminalId }).catch(ignore);
    };
  }, [terminalId, actionsRef]);

  useEffect(() => {
    adapterRef.current?.setPalette(terminalThemeColors(editorTheme));
  }, [editorTheme]);

  useEffect(() => {
    const trimmed = projectPath?.trim() ?? "";
    const lastCwd = lastCwdRef.current;
    if (trimmed === "" || lastCwd === null || trimmed === lastCwd) {
      return;
    }
    lastCwdRef.current = trimmed;
    const data = changeDirectoryLine(trimmed, navigator.userAgent);
    void invoke("write_terminal", { terminalId, data }).catch(ignore);
  }, [projectPath, terminalId]);

  useEffect(() => {
    if (!active) {
      return;
    }
    // Keys typed right after the switch belong to this terminal; the fit waits for layout.
    adapterRef.current?.focus();
    const timer = window.setTimeout(() => {
      adapterRef.current?.fit();
      adapterRef.current?.focus();
    }, 80);
    return () => window.clearTimeout(timer);
  }, [active]);

  return (
    <div
      className="terminal-body xterm-wrapper"
      style={active ? undefined : { display: "none" }}
      aria-hidden={!active}
    >
      <div className="xterm-container" ref={containerRef} />
    </div>
  );
}
