import { useCallback, useLayoutEffect, useRef, useState } from "react";
import type { RefObject } from "react";

import type {
  BottomPanelTab,
  CurrentView,
  TerminalActions,
  TerminalSessionTab,
} from "../base/workbench";
import { invoke } from "../bridge";

interface TerminalSessionOptions {
  // Part of every session id, so that two windows' "Terminal 1" are two shells.
  windowKey: string;
  setTerminalTab: (tab: BottomPanelTab) => void;
  setTerminalVisible: (visible: boolean) => void;
  setCurrentView: (view: CurrentView) => void;
}

export interface TerminalSessions {
  terminalSessions: TerminalSessionTab[];
  activeTerminalId: string | null;
  setActiveTerminalId: (id: string | null) => void;
  terminalActionsRef: RefObject<Map<string, TerminalActions>>;
  createTerminal: () => void;
  focusTerminal: () => void;
  clearTerminal: () => void;
  closeTerminalSession: (id: string) => Promise<void>;
  renameTerminalSession: (id: string, name: string) => void;
  closeTerminalPanel: () => Promise<void>;
}

export function terminalSessionId(windowKey: string, number: number): string {
  return `terminal-${windowKey}-${number}`;
}

// The window's terminal sessions, numbered from 1; the ids double as the back end's terminal
// ids, which every window shares.
export function useTerminalSessions({
  windowKey,
  setTerminalTab,
  setTerminalVisible,
  setCurrentView,
}: TerminalSessionOptions): TerminalSessions {
  const [terminalSessions, setTerminalSessions] = useState<TerminalSessionTab[]>(() => [
    { id: terminalSessionId(windowKey, 1), name: "Terminal 1" },
  ]);
  const [activeTerminalId, setActiveTerminalId] = useState<string | null>(
    () => terminalSessions[0].id,
  );
  const nextTerminalNumber = useRef(2);
  const terminalActionsRef = useRef(new Map<string, TerminalActions>());
  // The operations below read the latest list without re-creating themselves.
  const sessionsRef = useRef(terminalSessions);
  const activeRef = useRef(activeTerminalId);
  useLayoutEffect(() => {
    sessionsRef.current = terminalSessions;
    activeRef.current = activeTerminalId;
  });

  const showTerminalTab = useCallback(() => {
    setTerminalTab("terminal");
    setTerminalVisible(true);
  }, [setTerminalTab, setTerminalVisible]);

  const createTerminal = useCallback(() => {
    const number = nextTerminalNumber.current;
    nextTerminalNumber.current = number + 1;
    const session = { id: terminalSessionId(windowKey, number), name: `Terminal ${number}` };
    sessionsRef.current = [...sessionsRef.current, session];
    setTerminalSessions(sessionsRef.current);
    setActiveTerminalId(session.id);
    showTerminalTab();
    setCurrentView("workspace");
  }, [setCurrentView, showTerminalTab, windowKey]);

  const focusTerminal = useCallback(() => {
    if (sessionsRef.current.length === 0) {
      createTerminal();
      return;
    }
    showTerminalTab();
    const id = activeRef.current;
    if (id !== null) {
      terminalActionsRef.current.get(id)?.focus();
    }
  }, [createTerminal, showTerminalTab]);

  const clearTerminal = useCallback(() => {
    showTerminalTab();
    const id = activeRef.current;
    if (id !== null) {
      terminalActionsRef.current.get(id)?.clear();
    }
  }, [showTerminalTab]);

  const closeTerminalSession = useCallback(async (id: string) => {
    try {
      await invoke("stop_terminal", { terminalId: id });
    } catch {
      // The session is removed all the same.
    }
    const remaining = sessionsRef.current.filter((session) => session.id !== id);
    sessionsRef.current = remaining;
    setTerminalSessions(remaining);
    if (activeRef.current === id) {
      setActiveTerminalId(remaining.length > 0 ? remaining[remaining.length - 1].id : null);
    }
    if (remaining.length === 0) {
      nextTerminalNumber.current = 1;
    }
  }, []);

  const renameTerminalSession = useCallback((id: string, name: string) => {
    sessionsRef.current = sessionsRef.current.map((session) =>
      session.id === id ? { ...session, name } : session,
    );
    setTerminalSessions(sessionsRef.current);
  }, []);

  const closeTerminalPanel = useCallback(async () => {
    await Promise.all(
      sessionsRef.current.map(async (session) => {
        try {
          await invoke("stop_terminal", { terminalId: session.id });
        } catch (error) {
          console.error(`Failed to stop ${session.id}:`, error);
        }
      }),
    );
    sessionsRef.current = [];
    setTerminalSessions([]);
    setActiveTerminalId(null);
    nextTerminalNumber.current = 1;
    setTerminalVisible(false);
  }, [setTerminalVisible]);

  return {
    terminalSessions,
    activeTerminalId,
    setActiveTerminalId,
    terminalActionsRef,
    createTerminal,
    focusTerminal,
    clearTerminal,
    closeTerminalSession,
    renameTerminalSession,
    closeTerminalPanel,
  };
}
