import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { FakeBridge } from "../../test/fakeBridge";
import { installFakeBridge } from "../../test/fakeBridge";

import { useTerminalSessions } from "./useTerminalSessions";

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge().answer("stop_terminal", null);
});

function setup() {
  const options = {
    windowKey: "w7",
    setTerminalTab: vi.fn(),
    setTerminalVisible: vi.fn(),
    setCurrentView: vi.fn(),
  };
  const hook = renderHook(() => useTerminalSessions(options));
  return { hook, options };
}

const names = (hook: ReturnType<typeof setup>["hook"]) =>
  hook.result.current.terminalSessions.map((session) => session.name);

describe("terminal sessions", () => {
  it("starts with Terminal 1 and numbers new sessions on", () => {
    const { hook, options } = setup();
    expect(hook.result.current.terminalSessions).toEqual([
      { id: "terminal-w7-1", name: "Terminal 1" },
    ]);
    act(() => hook.result.current.createTerminal());
    act(() => hook.result.current.createTerminal());
    expect(names(hook)).toEqual(["Terminal 1", "Terminal 2", "Terminal 3"]);
    expect(hook.result.current.activeTerminalId).toBe("terminal-w7-3");
    expect(options.setTerminalTab).toHaveBeenLastCalledWith("terminal");
    expect(options.setTerminalVisible).toHaveBeenLastCalledWith(true);
    expect(options.setCurrentView).toHaveBeenLastCalledWith("workspace");
  });

  it.each([
    ["the active middle one", "terminal-w7-2", "terminal-w7-2", "terminal-w7-3"],
    ["the last while the first is active", "terminal-w7-1", "terminal-w7-3", "terminal-w7-1"],
  ])("closing %s", async (_name, active, closed, expectedActive) => {
    const { hook } = setup();
    act(() => hook.result.current.createTerminal());
    act(() => hook.result.current.createTerminal());
    act(() => hook.result.current.selectTerminal(active));
    await act(() => hook.result.current.closeTerminalSession(closed));
    expect(bridge.callsOf("stop_terminal")).toEqual([{ terminalId: closed }]);
    expect(hook.result.current.terminalSessions.map((s) => s.id)).not.toContain(closed);
    expect(hook.result.current.activeTerminalId).toBe(expectedActive);
  });

  it("removes a session whose stop fails and numbers from 1 once the list is empty", async () => {
    bridge.fail("stop_terminal", "Failed to access terminal state");
    const { hook } = setup();
    await act(() => hook.result.current.closeTerminalSession("terminal-w7-1"));
    expect(hook.result.current.terminalSessions).toEqual([]);
    expect(hook.result.current.activeTerminalId).toBeNull();
    act(() => hook.result.current.createTerminal());
    expect(names(hook)).toEqual(["Terminal 1"]);
  });

  it("closing the panel stops every session, hides it and starts again at Terminal 1", async () => {
    const { hook, options } = setup();
    act(() => hook.result.current.createTerminal());
    act(() => hook.result.current.createTerminal());
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.answer("stop_terminal", ({ terminalId }) => {
      if (terminalId === "terminal-w7-2") {
        throw "Failed to access terminal state";
      }
      return null;
    });
    await act(() => hook.result.current.closeTerminalPanel());
    expect(
      bridge.callsOf("stop_terminal").map((args) => (args as { terminalId: string }).terminalId),
    ).toEqual(["terminal-w7-1", "terminal-w7-2", "terminal-w7-3"]);
    expect(errors).toHaveBeenCalledWith("Failed to stop terminal-w7-2:", expect.anything());
    expect(hook.result.current.terminalSessions).toEqual([]);
    expect(hook.result.current.activeTerminalId).toBeNull();
    expect(options.setTerminalVisible).toHaveBeenLastCalledWith(false);
    act(() => hook.result.current.focusTerminal());
    expect(names(hook)).toEqual(["Terminal 1"]);
    errors.mockRestore();
  });

  it("renames a session and focuses and clears the active emulator", () => {
    const { hook } = setup();
    const actions = { focus: vi.fn(), clear: vi.fn() };
    hook.result.current.terminalActionsRef.current.set("terminal-w7-1", actions);
    act(() => hook.result.current.renameTerminalSession("terminal-w7-1", "build"));
    expect(names(hook)).toEqual(["build"]);
    act(() => hook.result.current.focusTerminal());
    act(() => hook.result.current.clearTerminal());
    expect(actions.focus).toHaveBeenCalledTimes(1);
    expect(actions.clear).toHaveBeenCalledTimes(1);
  });
});
