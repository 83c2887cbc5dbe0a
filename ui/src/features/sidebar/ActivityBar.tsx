import type { LucideIcon } from "lucide-react";
import { Folder, GitBranch, Package, Search, Settings, Smartphone } from "lucide-react";

import type { CurrentView, SidebarPanel } from "../../base/workbench";
import "./ActivityBar.css";

interface ActivityBarProps {
  currentView: CurrentView;
  explorerVisible: boolean;
  activeSidebarPanel: SidebarPanel;
  selectSidePanel: (panel: SidebarPanel) => boolean;
}

const topButtons: [SidebarPanel, LucideIcon, string, string][] = [
  ["explorer", Folder, "Explorer (Ctrl+Shift+E)", "Explorer"],
  ["search", Search, "Search (Ctrl+Shift+F)", "Search"],
  ["git", GitBranch, "Git (Ctrl+Shift+G)", "Git"],
  ["devices", Smartphone, "Devices (Ctrl+Shift+D)", "Devices"],
  ["builds", Package, "Builds (Ctrl+Shift+B)", "Builds"],
];

export function ActivityBar(props: ActivityBarProps) {
  const button = ([panel, Icon, tooltip, name]: [SidebarPanel, LucideIcon, string, string]) => {
    const active =
      props.currentView === "workspace" &&
      props.explorerVisible &&
      props.activeSidebarPanel === panel;
    return (
      <button
        key={panel}
        type="button"
        className={`nav-item${active ? " active" : ""}`}
        title={tooltip}
        aria-label={name}
        onClick={() => props.selectSidePanel(panel)}
      >
        <Icon size={18} strokeWidth={1.8} />
      </button>
    );
  };
  return (
    <aside className="sidebar">
      <div className="sidebar-group">{topButtons.map(button)}</div>
      <div className="sidebar-group">
        {button(["settings", Settings, "Settings (Ctrl+,)", "Settings"])}
      </div>
    </aside>
  );
}
