import { useCallback, useRef, useState } from "react";
import type { RefObject } from "react";

import type {
  BottomPanelTab,
  CurrentView,
  TerminalActions,
  TerminalSessionTab,
} from "../../base/workbench";
import { invoke } from "../../bridge";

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
  selectTerminal: (id: string) => void;
  terminalActionsRef: RefObject<Map<string, TerminalActions>>;
  createTerminal: () => void;
  focusTerminal: () => void;
  clearTerminal: () => void;
  closeTerminalSession: (id: string) => Promise<void>;
  renameTerminalSession: (id: string, name: string) => void;
  closeTerminalPanel: () => Promise<void>;
}

interface SessionList {
  sessions: TerminalSessionTab[];
  activeId: string | null;
  nextNumber: number;
}

export function terminalSessionId(windowKey: string, number: number): string {
  return `terminal-${windowKey}-${number}`;
}

function withNewSession(list: SessionList, windowKey: string): SessionList {
  const number = list.nextNumber;
  const session = { id: terminalSessionId(windowKey, number), name: `Terminal ${number}` };
  return { sessions: [...list.sessions, session], activeId: session.id, nextNumber: number + 1 };
}

function withoutSession(list: SessionList, id: string): SessionList {
  const sessions = list.sessions.filter((session) => session.id !== id);
  const last = sessions.length > 0 ? sessions[sessions.length - 1].id : null;
  return {
    sessions,
    activeId: list.activeId === id ? last : list.activeId,
    nextNumber: sessions.length === 0 ? 1 : list.nextNumber,
  };
}

const emptyList: SessionList = { sessions: [], activeId: null, nextNumber: 1 };

// The window's terminal sessions, numbered from 1; the ids double as the back end's terminal
// ids, which every window shares.
export function useTerminalSessions({
  windowKey,
  setTerminalTab,
  setTerminalVisible,
  setCurrentView,
}: TerminalSessionOptions): TerminalSessions {
  const [list, setList] = useState<SessionList>(() => withNewSession(emptyList, windowKey));
  const terminalActionsRef = useRef(new Map<string, TerminalActions>());

  const showTerminalTab = useCallback(() => {
    setTerminalTab("terminal");
    setTerminalVisible(true);
  }, [setTerminalTab, setTerminalVisible]);

  const createTerminal = useCallback(() => {
    setList((current) => withNewSession(current, windowKey));
    showTerminalTab();
    setCurrentView("workspace");
  }, [setCurrentView, showTerminalTab, windowKey]);

  const selectTerminal = useCallback(
    (id: string) => setList((current) => ({ ...current, activeId: id })),
    [],
  );

  const focusTerminal = () => {
    if (list.sessions.length === 0) {
      createTerminal();
      return;
    }
    showTerminalTab();
    if (list.activeId !== null) {
      terminalActionsRef.current.get(list.activeId)?.focus();
    }
  };

  const clearTerminal = () => {
    showTerminalTab();
    if (list.activeId !== null) {
      terminalActionsRef.current.get(list.activeId)?.clear();
    }
  };

  const closeTerminalSession = useCallback(async (id: string) => {
    try {
      await invoke("stop_terminal", { terminalId: id });
    } catch {
      // The session is removed all the same.
    }
    setList((current) => withoutSession(current, id));
  }, []);

  const renameTerminalSession = useCallback((id: string, name: string) => {
    setList((current) => ({
      ...current,
      sessions: current.sessions.map((session) =>
        session.id === id ? { ...session, name } : session,
      ),
    }));
  }, []);

  const closeTerminalPanel = async () => {
    await Promise.all(
      list.sessions.map(async (session) => {
        try {
          await invoke("stop_terminal", { terminalId: session.id });
        } catch (error) {
          console.error(`Failed to stop ${session.id}:`, error);
        }
      }),
    );
    setList(emptyList);
    setTerminalVisible(false);
  };

  return {
    terminalSessions: list.sessions,
    activeTerminalId: list.activeId,
    selectTerminal,
    terminalActionsRef,
    createTerminal,
    focusTerminal,
    clearTerminal,
    closeTerminalSession,
    renameTerminalSession,
    closeTerminalPanel,
  };
}
