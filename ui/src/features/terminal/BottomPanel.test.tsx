import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { RefObject } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";

import type { BottomPanelTab, TerminalActions, TerminalSessionTab } from "../../base/workbench";
import { installFakeHost } from "../../test/fakeHost";
import { FakeTerminal, observers } from "../../test/fakeXterm";

import { BottomPanel } from "./BottomPanel";

const sessions: TerminalSessionTab[] = [
  { id: "terminal-1", name: "Terminal 1" },
  { id: "terminal-2", name: "Build shell" },
];

interface PanelOptions {
  terminalTab?: BottomPanelTab;
  terminalSessions?: TerminalSessionTab[];
  activeTerminalId?: string;
  flutterOutput?: string[];
  visible?: boolean;
}

function renderPanel(options: PanelOptions = {}) {
  const actionsRef = { current: new Map<string, TerminalActions>() } as RefObject<
    Map<string, TerminalActions>
  >;
  const handlers = {
    showTab: vi.fn(),
    clearOutput: vi.fn(),
    selectTerminal: vi.fn(),
    createTerminal: vi.fn(),
    closeTerminalSession: vi.fn(),
    renameTerminalSession: vi.fn(),
    closeTerminalPanel: vi.fn(),
  };
  const props = {
    terminalTab: "terminal" as BottomPanelTab,
    terminalPosition: "bottom" as const,
    editorTheme: "dark",
    flutterOutput: [] as string[],
    projectPath: "/home/ann/app",
    defaultTerminalPath: "/home/ann",
    terminalSessions: sessions,
    activeTerminalId: "terminal-2",
    terminalActionsRef: actionsRef,
    visible: true,
    ...handlers,
    ...options,
  };
  const view = render(<BottomPanel {...props} />);
  return {
    ...handlers,
    ...view,
    actionsRef,
    rerenderWith: (next: PanelOptions) => view.rerender(<BottomPanel {...props} {...next} />),
  };
}

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe("BottomPanel", () => {
  // The emulators load with the first session; have their code ready before the first render.
  beforeAll(async () => {
    await import("./TerminalView");
  });

  it("scrolls the session strip to the active session", () => {
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
      scrolled.push(this.textContent ?? "");
    });
    installFakeHost();
    const panel = renderPanel();
    panel.rerenderWith({ activeTerminalId: "terminal-1" });
    expect(scrolled).toEqual(["Build shell", "Terminal 1"]);
  });

  it("lays out the view tabs, the session tabs and the actions of the Terminal view", async () => {
    installFakeHost();
    const { container } = renderPanel();
    await settle();
    const panel = container.querySelector("section");
    expect(panel).toHaveClass("panel", "terminal-panel", "terminal-position-bottom");
    expect(panel).toHaveAttribute("data-theme", "dark");
    const views = screen.getByRole("tablist", { name: "Terminal views" });
    expect(
      within(views)
        .getAllByRole("tab")
        .map((tab) => tab.textContent),
    ).toEqual(["Terminal", "Output", "Debug Console"]);
    expect(within(views).getByRole("tab", { selected: true })).toHaveTextContent("Terminal");
    const tabs = screen.getByRole("tablist", { name: "Terminal sessions" });
    expect(
      within(tabs)
        .getAllByRole("tab")
        .map((tab) => tab.getAttribute("title")),
    ).toEqual(["Terminal 1 (double-click to rename)", "Build shell (double-click to rename)"]);
    expect(container.querySelector(".terminal-session-tab.active")).toHaveTextContent(
      "Build shell",
    );
    expect(screen.getByTitle("Clear Terminal")).toHaveTextContent("Clear");
    expect(screen.getByRole("button", { name: "New Terminal" })).toHaveAttribute(
      "title",
      "New Terminal (Ctrl+Shift+`)",
    );
    expect(screen.getByRole("button", { name: "Close Terminal" })).toHaveAttribute(
      "title",
      "Close Terminal",
    );
    // Only the active session's emulator shows.
    const bodies = container.querySelectorAll(".terminal-body.xterm-wrapper");
    expect([...bodies].map((body) => body.getAttribute("aria-hidden"))).toEqual(["true", "false"]);
  });

  it("acts on the session tabs: select, kill, rename to the trimmed answer, keep the name on blanks", async () => {
    installFakeHost();
    const panel = renderPanel();
    await settle();
    const user = userEvent.setup();
    await user.click(screen.getByRole("tab", { name: "Terminal 1" }));
    expect(panel.selectTerminal).toHaveBeenCalledWith("terminal-1");
    await user.click(screen.getByRole("button", { name: "Kill Build shell" }));
    expect(panel.closeTerminalSession).toHaveBeenCalledWith("terminal-2");

    const prompt = vi.spyOn(window, "prompt");
    prompt.mockReturnValueOnce("  Server  ").mockReturnValueOnce("   ").mockReturnValueOnce(null);
    for (let i = 0; i < 3; i += 1) {
      await user.dblClick(screen.getByRole("tab", { name: "Terminal 1" }));
    }
    expect(prompt).toHaveBeenCalledWith("Rename terminal", "Terminal 1");
    expect(panel.renameTerminalSession.mock.calls).toEqual([["terminal-1", "Server"]]);
  });

  it("clears the active emulator on the Terminal view and the pieces on the Output view", async () => {
    installFakeHost();
    const panel = renderPanel();
    await settle();
    const user = userEvent.setup();
    await user.click(screen.getByTitle("Clear Terminal"));
    expect(FakeTerminal.instances.map((terminal) => terminal.cleared)).toEqual([0, 1]);

    panel.rerenderWith({ terminalTab: "output", flutterOutput: ["Launching lib/main.dart\n"] });
    await user.click(screen.getByTitle("Clear Output"));
    expect(panel.clearOutput).toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "New Terminal" })).toBeNull();
  });

  it("shows the output pieces one line each and keeps the emulators mounted behind it", async () => {
    const fake = installFakeHost();
    const { container } = renderPanel({
      terminalTab: "output",
      flutterOutput: ["Launching lib/main.dart\n", "Hot reload done\n", "Built", "in 3s\n"],
    });
    await settle();
    expect(container.querySelector("pre.terminal-output")?.textContent).toBe(
      "Launching lib/main.dart\nHot reload done\nBuilt\nin 3s\n",
    );
    expect(screen.queryByRole("tablist", { name: "Terminal sessions" })).toBeNull();
    fake.emit("terminal-exit", { terminal_id: "terminal-1" });
    expect(FakeTerminal.instances[0].text()).toContain("[Terminal process exited]");
    expect(fake.calls.filter((call) => call.command === "stop_terminal")).toEqual([]);
  });

  it("shows the tools' colours and never their escape sequences", async () => {
    installFakeHost();
    const { container } = renderPanel({
      terminalTab: "output",
      flutterOutput: [
        "\u001b[1m\u001b[31mError:\u001b[0m Could not resolve the package 'http'.\n",
        "\u001b[2K\u001b[32m✓\u001b[39m Built build/linux/x64/debug/bundle/shop_app\n",
        "flutter: \u001b[38;5;196m│ ⛔ Could not load the cart\u001b[0m\n",
      ],
    });
    await settle();
    const output = container.querySelector("pre.terminal-output") as HTMLElement;
    expect(output.textContent).toBe(
      "Error: Could not resolve the package 'http'.\n✓ Built build/linux/x64/debug/bundle/shop_app\n" +
        "flutter: │ ⛔ Could not load the cart\n",
    );
    const error = within(output).getByText("Error:");
    expect(error).toHaveStyle({ color: "#f0a2aa", fontWeight: "700" });
    expect(within(output).getByText("✓")).toHaveStyle({ color: "#a3e635" });
    expect(within(output).getByText("│ ⛔ Could not load the cart")).toHaveStyle({
      color: "rgb(255, 0, 0)",
    });
  });

  it.each([
    ["output", ["No output yet", "Build or run your project to see output here."]],
    ["debug", ["Debug Console", "Debug messages will appear here when a debug session is active."]],
  ] as const)("shows the empty state of the %s view", (terminalTab, texts) => {
    installFakeHost();
    renderPanel({ terminalTab, terminalSessions: [] });
    for (const text of texts) {
      expect(screen.getAllByText(text).length).toBeGreaterThan(0);
    }
  });

  it("offers a new terminal when there is no session", async () => {
    installFakeHost();
    const panel = renderPanel({ terminalSessions: [] });
    expect(screen.getByText("No terminal sessions")).toBeInTheDocument();
    const user = userEvent.setup();
    // The header's plus button and the empty state's button.
    for (const button of screen.getAllByRole("button", { name: "New Terminal" })) {
      await user.click(button);
    }
    expect(panel.createTerminal).toHaveBeenCalledTimes(2);
  });

  it("hides without stopping anything, and on closing disposes every emulator and stops listening", async () => {
    const fake = installFakeHost();
    const panel = renderPanel();
    await settle();
    panel.rerenderWith({ visible: false });
    expect(panel.container.querySelector("section")).toHaveClass("terminal-panel-hidden");
    expect(FakeTerminal.instances.every((terminal) => !terminal.disposed)).toBe(true);

    await userEvent.setup().click(screen.getByRole("button", { name: "Close Terminal" }));
    expect(panel.closeTerminalPanel).toHaveBeenCalledTimes(1);
    // The shell then empties the session list.
    panel.rerenderWith({ terminalSessions: [], visible: false });
    expect(FakeTerminal.instances.map((terminal) => terminal.disposed)).toEqual([true, true]);
    expect(fake.listenerCount("terminal-output") + fake.listenerCount("terminal-exit")).toBe(0);
    expect(observers.live).toBe(0);
    expect(panel.actionsRef.current.size).toBe(0);
    expect(fake.calls.filter((call) => call.command === "stop_terminal")).toEqual([
      { command: "stop_terminal", args: { terminalId: "terminal-1" } },
      { command: "stop_terminal", args: { terminalId: "terminal-2" } },
    ]);
  });
});
