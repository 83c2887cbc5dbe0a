import { fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";

import { WorkspaceLayout } from "./WorkspaceLayout";

function Layout({ explorerVisible = true, terminalVisible = true }) {
  const [sidebarWidth, setSidebarWidth] = useState(260);
  const [terminalSize, setTerminalSize] = useState(220);
  return (
    <WorkspaceLayout
      explorerVisible={explorerVisible}
      sidebarWidth={sidebarWidth}
      setSidebarWidth={setSidebarWidth}
      terminalVisible={terminalVisible}
      terminalSize={terminalSize}
      setTerminalSize={setTerminalSize}
      sidePanel={<section className="side" />}
      editorPanel={<section className="editor" />}
      bottomPanel={<section className="panel terminal-panel" />}
    />
  );
}

const grid = () => document.querySelector(".developer-workspace") as HTMLElement;
const editorArea = () => document.querySelector(".workspace-editor-area") as HTMLElement;

function drag(handle: string, to: { clientX?: number; clientY?: number }) {
  fireEvent.mouseDown(document.querySelector(handle) as HTMLElement);
  fireEvent.mouseMove(window, to);
  fireEvent.mouseUp(window);
}

describe("WorkspaceLayout", () => {
  it.each([
    [{ clientX: 10 }, "220px minmax(0, 1fr)"],
    [{ clientX: 364 }, "300px minmax(0, 1fr)"],
    [{ clientX: 2000 }, "480px minmax(0, 1fr)"],
  ])("drags the side panel edge to %o", (to, columns) => {
    render(<Layout />);
    drag(".sidebar-resize-handle", to);
    expect(grid().style.gridTemplateColumns).toBe(columns);
  });

  it.each([
    [590, "minmax(0, 1fr) 8px 150px"],
    [400, "minmax(0, 1fr) 8px 200px"],
    [-500, "minmax(0, 1fr) 8px 520px"],
  ])("drags the bottom panel edge to y %d", (clientY, rows) => {
    render(<Layout />);
    editorArea().getBoundingClientRect = () => ({ bottom: 600 }) as DOMRect;
    drag(".terminal-resize-handle", { clientY });
    expect(editorArea().style.gridTemplateRows).toBe(rows);
  });

  it("stops following the pointer after the release", () => {
    render(<Layout />);
    drag(".sidebar-resize-handle", { clientX: 364 });
    fireEvent.mouseMove(window, { clientX: 400 });
    expect(grid().style.gridTemplateColumns).toBe("300px minmax(0, 1fr)");
  });

  it("gives the editor the whole area with both panels hidden, keeping the bottom panel mounted", () => {
    render(<Layout explorerVisible={false} terminalVisible={false} />);
    expect(grid()).toHaveClass("explorer-hidden");
    expect(document.querySelector(".side")).toBeNull();
    expect(document.querySelector(".sidebar-resize-handle")).toBeNull();
    expect(editorArea()).toHaveClass("terminal-hidden");
    expect(document.querySelector(".terminal-panel")).not.toBeNull();
  });
});
