import { Copy, Minus, Square, X } from "lucide-react";
import { useEffect, useState } from "react";
import type { MouseEvent as ReactMouseEvent } from "react";

import type { TitleBarMenu } from "../base/workbench";
import { appWindow, dragRegion, notDragRegion } from "../bridge";

import type { MenuContext } from "./menus";
import { menuItems, menuLabels } from "./menus";
import "./TitleBar.css";

interface TitleBarProps {
  activeMenu: TitleBarMenu | null;
  setActiveMenu: (menu: TitleBarMenu | null) => void;
  handleNewProject: () => void;
  menuContext: MenuContext;
}

export function TitleBar({
  activeMenu,
  setActiveMenu,
  handleNewProject,
  menuContext,
}: TitleBarProps) {
  const [windowMaximized, setWindowMaximized] = useState(false);

  useEffect(() => {
    let unmounted = false;
    let unlisten: (() => void) | null = null;
    const readMaximized = () => {
      appWindow
        .isMaximized()
        .then((maximized) => {
          if (!unmounted) {
            setWindowMaximized(maximized);
          }
        })
        .catch(() => {});
    };
    readMaximized();
    appWindow
      .onResized(readMaximized)
      .then((stop) => {
        if (unmounted) {
          stop();
        } else {
          unlisten = stop;
        }
      })
      .catch(() => {});
    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, []);

  // While a menu is open, a press anywhere but on the menus closes it.
  useEffect(() => {
    if (activeMenu === null) {
      return;
    }
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (!target?.closest?.(".app-menu-item, .app-dropdown")) {
        setActiveMenu(null);
      }
    };
    // Escape closes it; the arrows go through its items, and left and right to the next menu.
    const onKey = (event: KeyboardEvent) => {
      const items = [
        ...document.querySelectorAll<HTMLButtonElement>(".app-dropdown [role='menuitem']"),
      ].filter((item) => !item.disabled);
      const at = items.indexOf(document.activeElement as HTMLButtonElement);
      let handled = true;
      if (event.key === "Escape") {
        setActiveMenu(null);
      } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        const step = event.key === "ArrowDown" ? 1 : -1;
        const next = at < 0 ? (step > 0 ? 0 : items.length - 1) : at + step;
        items[(next + items.length) % items.length]?.focus();
      } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
        const menus = menuLabels.map(([menu]) => menu);
        const step = event.key === "ArrowRight" ? 1 : -1;
        setActiveMenu(menus[(menus.indexOf(activeMenu) + step + menus.length) % menus.length]);
      } else if (event.key === "Enter" && at >= 0) {
        items[at].dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
      } else {
        handled = false;
      }
      if (handled) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [activeMenu, setActiveMenu]);

  const toggleMaximize = async () => {
    try {
      await appWindow.toggleMaximize();
      setWindowMaximized(await appWindow.isMaximized());
    } catch {
      // The window keeps its state; nothing to show.
    }
  };

  const onMenuButton = (event: ReactMouseEvent, menu: TitleBarMenu) => {
    event.stopPropagation();
    setActiveMenu(activeMenu === menu ? null : menu);
  };

  return (
    <header className="app-titlebar" onContextMenu={(event) => event.preventDefault()}>
      <button
        type="button"
        className="app-titlebar-logo"
        title="Home"
        aria-label="Halbor Studio"
        onClick={handleNewProject}
        {...notDragRegion}
      >
        <span className="studio-mark">HS</span>
      </button>
      <nav className="app-menu" {...notDragRegion}>
        {menuLabels.map(([menu, label]) => (
          <div key={menu} className="app-menu-group">
            <button
              type="button"
              className={`app-menu-item${activeMenu === menu ? " menu-active" : ""}`}
              aria-haspopup="menu"
              aria-expanded={activeMenu === menu}
              onClick={(event) => onMenuButton(event, menu)}
            >
              {label}
            </button>
            {activeMenu === menu && (
              <div className="app-dropdown" role="menu" aria-label={label} {...notDragRegion}>
                {menuItems(menu, menuContext).map((entry, index) =>
                  entry === null ? (
                    <div key={`divider-${index}`} className="menu-divider" role="separator" />
                  ) : (
                    <button
                      key={entry.label}
                      type="button"
                      role="menuitem"
                      className="app-dropdown-item"
                      disabled={!entry.enabled}
                      onMouseDown={(event) => {
                        event.preventDefault();
                        if (!entry.enabled) {
                          return;
                        }
                        setActiveMenu(null);
                        entry.action();
                      }}
                    >
                      <span>{entry.label}</span>
                      {entry.shortcut && <span className="menu-shortcut">{entry.shortcut}</span>}
                    </button>
                  ),
                )}
              </div>
            )}
          </div>
        ))}
      </nav>
      <div className="app-titlebar-drag" {...dragRegion} />
      <div className="app-window-controls" {...notDragRegion}>
        <button
          type="button"
          className="app-window-button"
          title="Minimize"
          aria-label="Minimize"
          onClick={() => void appWindow.minimize().catch(() => {})}
        >
          <Minus size={15} strokeWidth={1.6} />
        </button>
        <button
          type="button"
          className="app-window-button"
          title={windowMaximized ? "Restore" : "Maximize"}
          aria-label={windowMaximized ? "Restore" : "Maximize"}
          onClick={() => void toggleMaximize()}
        >
          {windowMaximized ? (
            <Copy size={13} strokeWidth={1.6} />
          ) : (
            <Square size={13} strokeWidth={1.6} />
          )}
        </button>
        <button
          type="button"
          className="app-window-button app-window-close"
          title="Close"
          aria-label="Close"
          onClick={() => void appWindow.close().catch(() => {})}
        >
          <X size={16} strokeWidth={1.6} />
        </button>
      </div>
    </header>
  );
}
