import { useEffect, useRef, useState } from "react";
import type { MouseEvent as ReactMouseEvent, ReactNode } from "react";

import "./WorkspaceLayout.css";

const activityBarWidth = 64;

export const sidebarLimits = { min: 220, max: 480 } as const;
export const terminalLimits = { min: 150, max: 520 } as const;

export function clampSidebarWidth(pointerX: number): number {
  return Math.min(sidebarLimits.max, Math.max(sidebarLimits.min, pointerX - activityBarWidth));
}

export function clampTerminalSize(editorAreaBottom: number, pointerY: number): number {
  return Math.min(terminalLimits.max, Math.max(terminalLimits.min, editorAreaBottom - pointerY));
}

interface WorkspaceLayoutProps {
  explorerVisible: boolean;
  sidebarWidth: number;
  setSidebarWidth: (width: number) => void;
  terminalVisible: boolean;
  terminalSize: number;
  setTerminalSize: (size: number) => void;
  sidePanel: ReactNode;
  editorPanel: ReactNode;
  bottomPanel: ReactNode;
}

type Drag = "sidebar" | "terminal" | null;

export function WorkspaceLayout(props: WorkspaceLayoutProps) {
  const { setSidebarWidth, setTerminalSize } = props;
  const [drag, setDrag] = useState<Drag>(null);
  const editorArea = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (drag === null) {
      return;
    }
    const onMove = (event: MouseEvent) => {
      if (drag === "sidebar") {
        setSidebarWidth(clampSidebarWidth(event.clientX));
      } else if (editorArea.current) {
        setTerminalSize(
          clampTerminalSize(editorArea.current.getBoundingClientRect().bottom, event.clientY),
        );
      }
    };
    const onUp = () => setDrag(null);
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [drag, setSidebarWidth, setTerminalSize]);

  const startDrag = (event: ReactMouseEvent, which: Drag) => {
    event.preventDefault();
    setDrag(which);
  };

  const classes = ["developer-workspace"];
  if (!props.explorerVisible) {
    classes.push("explorer-hidden");
  }
  if (drag !== null) {
    classes.push(drag === "sidebar" ? "is-resizing-sidebar" : "is-resizing-terminal");
  }

  return (
    <div
      className={classes.join(" ")}
      style={
        props.explorerVisible
          ? { gridTemplateColumns: `${props.sidebarWidth}px minmax(0, 1fr)` }
          : undefined
      }
    >
      {props.explorerVisible && props.sidePanel}
      {props.explorerVisible && (
        <div
          className="sidebar-resize-handle"
          style={{ left: `${5 + props.sidebarWidth + 2.5 - 4}px` }}
          onMouseDown={(event) => startDrag(event, "sidebar")}
        />
      )}
      <div
        ref={editorArea}
        className={`workspace-editor-area${props.terminalVisible ? "" : " terminal-hidden"}`}
        style={
          props.terminalVisible
            ? { gridTemplateRows: `minmax(0, 1fr) 8px ${props.terminalSize}px` }
            : undefined
        }
      >
        {props.editorPanel}
        <div
          className="terminal-resize-handle"
          onMouseDown={(event) => startDrag(event, "terminal")}
        />
        {props.bottomPanel}
      </div>
    </div>
  );
}
