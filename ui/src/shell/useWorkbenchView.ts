import { useCallback, useLayoutEffect, useRef, useState } from "react";
import type { Dispatch, SetStateAction } from "react";

import type { BottomPanelTab, CurrentView, SidebarPanel, TitleBarMenu } from "../base/workbench";

export const defaultTerminalSize = 220;

export interface WorkbenchView {
  currentView: CurrentView;
  setCurrentView: (view: CurrentView) => void;
  activeSidebarPanel: SidebarPanel;
  setActiveSidebarPanel: (panel: SidebarPanel) => void;
  explorerVisible: boolean;
  setExplorerVisible: Dispatch<SetStateAction<boolean>>;
  sidebarWidth: number;
  setSidebarWidth: (width: number) => void;
  terminalVisible: boolean;
  setTerminalVisible: (visible: boolean) => void;
  terminalSize: number;
  setTerminalSize: (size: number) => void;
  terminalTab: BottomPanelTab;
  setTerminalTab: (tab: BottomPanelTab) => void;
  activeMenu: TitleBarMenu | null;
  setActiveMenu: (menu: TitleBarMenu | null) => void;
  // Hides the side panel when this panel already shows in the workspace (answers false);
  // otherwise shows the workspace with the panel (answers true).
  selectSidePanel: (panel: SidebarPanel) => boolean;
  // Shows the workspace and the side panel with the search panel, never hiding it.
  showSearchPanel: () => void;
}

export function useWorkbenchView(detectDevices: () => void): WorkbenchView {
  const [currentView, setCurrentView] = useState<CurrentView>("home");
  const [activeSidebarPanel, setActiveSidebarPanel] = useState<SidebarPanel>("explorer");
  const [explorerVisible, setExplorerVisible] = useState(true);
  const [sidebarWidth, setSidebarWidth] = useState(260);
  const [terminalVisible, setTerminalVisible] = useState(true);
  const [terminalSize, setTerminalSize] = useState(defaultTerminalSize);
  const [terminalTab, setTerminalTab] = useState<BottomPanelTab>("terminal");
  const [activeMenu, setActiveMenu] = useState<TitleBarMenu | null>(null);

  // Shortcuts read the view as it is now, not as it was when they were bound.
  const latest = useRef({ currentView, explorerVisible, activeSidebarPanel });
  const detectDevicesRef = useRef(detectDevices);
  useLayoutEffect(() => {
    latest.current = { currentView, explorerVisible, activeSidebarPanel };
    detectDevicesRef.current = detectDevices;
  });

  const selectSidePanel = useCallback((panel: SidebarPanel) => {
    const now = latest.current;
    if (
      now.currentView === "workspace" &&
      now.explorerVisible &&
      now.activeSidebarPanel === panel
    ) {
      latest.current = { ...now, explorerVisible: false };
      setExplorerVisible(false);
      return false;
    }
    latest.current = { currentView: "workspace", explorerVisible: true, activeSidebarPanel: panel };
    setCurrentView("workspace");
    setActiveSidebarPanel(panel);
    setExplorerVisible(true);
    if (panel === "devices") {
      detectDevicesRef.current();
    }
    return true;
  }, []);

  const showSearchPanel = useCallback(() => {
    latest.current = {
      currentView: "workspace",
      explorerVisible: true,
      activeSidebarPanel: "search",
    };
    setCurrentView("workspace");
    setExplorerVisible(true);
    setActiveSidebarPanel("search");
  }, []);

  return {
    currentView,
    setCurrentView,
    activeSidebarPanel,
    setActiveSidebarPanel,
    explorerVisible,
    setExplorerVisible,
    sidebarWidth,
    setSidebarWidth,
    terminalVisible,
    setTerminalVisible,
    terminalSize,
    setTerminalSize,
    terminalTab,
    setTerminalTab,
    activeMenu,
    setActiveMenu,
    selectSidePanel,
    showSearchPanel,
  };
}
