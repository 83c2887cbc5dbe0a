import { act, render } from "@testing-library/react";
import { createRef } from "react";
import type { RefObject } from "react";
import { describe, expect, it } from "vitest";

import type { TerminalActions } from "../../base/workbench";
import { installFakeHost } from "../../test/fakeHost";
import type { FakeHost } from "../../test/fakeHost";
import { FakeTerminal, observers } from "../../test/fakeXterm";

import { changeDirectoryLine, TerminalView } from "./TerminalView";

interface ViewProps {
  terminalId?: string;
  active?: boolean;
  editorTheme?: string;
  projectPath?: string | null;
  defaultTerminalPath?: string;
  actionsRef?: RefObject<Map<string, TerminalActions>>;
}

function mount(fake: FakeHost, props: ViewProps = {}) {
  const actionsRef = createRef<Map<string, TerminalActions>>() as RefObject<
    Map<string, TerminalActions>
  >;
  actionsRef.current = new Map();
  const all = {
    terminalId: "terminal-1",
    active: true,
    editorTheme: "dark",
    projectPath: "/home/ann/app",
    defaultTerminalPath: "/home/ann",
    actionsRef,
    ...props,
  };
  const view = render(<TerminalView {...all} />);
  return {
    ...view,
    actionsRef: all.actionsRef,
    terminal: () => FakeTerminal.instances.at(-1) as FakeTerminal,
    rerenderWith: (next: ViewProps) => view.rerender(<TerminalView {...all} {...next} />),
    calls: (command: string) =>
      fake.calls.filter((call) => call.command === command).map((call) => call.args),
  };
}

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe("TerminalView", () => {
  it("creates the emulator with its settings and starts the session at 24 by 80 before fitting", async () => {
    const fake = installFakeHost();
    fake.answer("start_terminal", () => false);
    const view = mount(fake, { projectPath: "  /home/ann/app  " });
    await settle();
    expect(view.terminal().options).toMatchObject({
      fontFamily: "'Cascadia Code', 'Cascadia Mono', Consolas, monospace",
      fontSize: 12,
      lineHeight: 1.2,
      cursorStyle: "block",
      cursorBlink: true,
      scrollback: 5000,
      allowProposedApi: true,
      theme: { background: "#0b0d11", foreground: "#c9ced7" },
    });
    expect(fake.calls.map((call) => call.command)).toEqual(["start_terminal", "resize_terminal"]);
    expect(view.calls("start_terminal")).toEqual([
      { terminalId: "terminal-1", cwd: "/home/ann/app", rows: 24, cols: 80 },
    ]);
    expect(view.calls("resize_terminal")).toEqual([
      { terminalId: "terminal-1", rows: 30, cols: 100 },
    ]);
    expect(view.calls("write_terminal")).toEqual([]);
    expect(view.actionsRef.current.has("terminal-1")).toBe(true);
  });

  it.each([
    ["blanks", "   "],
    ["no project", null],
  ])("starts in the default folder with %s as the project path", async (_case, projectPath) => {
    const fake = installFakeHost();
    const view = mount(fake, { projectPath });
    await settle();
    expect(view.calls("start_terminal")[0]).toMatchObject({ cwd: "/home/ann" });
  });

  it("asks a session that was still running for a fresh prompt", async () => {
    const fake = installFakeHost();
    fake.answer("start_terminal", () => true);
    const view = mount(fake);
    await settle();
    expect(view.calls("write_terminal")).toEqual([{ terminalId: "terminal-1", data: "\r" }]);
  });

  it("writes its own id's output as raw bytes and the exit line in red, also while hidden", async () => {
    const fake = installFakeHost();
    const view = mount(fake, { active: false });
    await settle();
    const bytes = (...values: number[]) => Uint8Array.from(values);
    fake.emit("terminal-output", { terminal_id: "terminal-1", data: bytes(0x68, 0x69, 0xe2) });
    fake.emit("terminal-output", { terminal_id: "terminal-2", data: bytes(0x78) });
    fake.emit("terminal-output", { terminal_id: "terminal-1", data: bytes(0x82, 0xac) });
    fake.emit("terminal-exit", { terminal_id: "terminal-2" });
    fake.emit("terminal-exit", { terminal_id: "terminal-1" });
    expect(view.terminal().written[0]).toBeInstanceOf(Uint8Array);
    expect(view.terminal().text()).toBe("hi€\r\n\x1b[31m[Terminal process exited]\x1b[0m\r\n");
    expect(view.container.firstElementChild).toHaveStyle({ display: "none" });
    expect(view.container.firstElementChild).toHaveAttribute("aria-hidden", "true");
  });

  it("takes its own output in only once the emulator has written it, large output in pieces", async () => {
    const fake = installFakeHost();
    const view = mount(fake);
    await settle();
    let taken = false;
    const data = Uint8Array.from({ length: 100_000 }, (_, i) => 0x20 + (i % 90));
    const [own] = fake.emit("terminal-output", { terminal_id: "terminal-1", data });
    const [other] = fake.emit("terminal-output", {
      terminal_id: "terminal-2",
      data: Uint8Array.of(0x78),
    });
    expect(other).toBeUndefined();
    void (own as Promise<void>).then(() => (taken = true));
    await settle();
    expect(taken).toBe(false);
    const pieces = view.terminal().written as Uint8Array[];
    expect(pieces.length).toBeGreaterThan(1);
    expect(Math.max(...pieces.map((piece) => piece.length))).toBeLessThanOrEqual(32 * 1024);
    expect(Uint8Array.from(pieces.flatMap((piece) => [...piece]))).toEqual(data);
    view.terminal().finishWrites();
    await settle();
    expect(taken).toBe(true);
  });

  it("shows a failed start in red, sends typed input anyway, and never moves the shell", async () => {
    const fake = installFakeHost();
    fake.answer("start_terminal", () => {
      throw new Error("Failed to start shell: No such file or directory (os error 2)");
    });
    const view = mount(fake);
    await settle();
    expect(view.terminal().text()).toBe(
      "\x1b[31mFailed to start terminal: Failed to start shell: No such file or directory (os error 2)\x1b[0m\r\n",
    );
    view.terminal().dataHandlers.forEach((handler) => handler("ls\r"));
    view.rerenderWith({ projectPath: "/home/ann/other" });
    expect(view.calls("write_terminal")).toEqual([{ terminalId: "terminal-1", data: "ls\r" }]);
    expect(view.calls("start_terminal")).toHaveLength(1);
  });

  it("moves a started shell to a new project folder instead of restarting it", async () => {
    const fake = installFakeHost();
    const view = mount(fake);
    await settle();
    view.rerenderWith({ projectPath: "/home/ann/app" });
    view.rerenderWith({ projectPath: "/home/ann/it's here" });
    expect(view.calls("write_terminal")).toEqual([
      { terminalId: "terminal-1", data: "cd '/home/ann/it'\\''s here'\r" },
    ]);
    expect(view.calls("start_terminal")).toHaveLength(1);
  });

  it("recolours a running emulator without clearing it", async () => {
    const fake = installFakeHost();
    const view = mount(fake);
    await settle();
    fake.emit("terminal-output", { terminal_id: "terminal-1", data: Uint8Array.of(0x24) });
    view.rerenderWith({ editorTheme: "light" });
    expect(view.terminal().options.theme).toMatchObject({ background: "#f3f5f8", red: "#b42332" });
    expect(view.terminal().refreshed.at(-1)).toEqual([0, 29]);
    expect(view.terminal().text()).toBe("$");
  });

  it("on unmount stops its session and leaves no emulator, listener, observer or action behind", async () => {
    const fake = installFakeHost();
    const view = mount(fake);
    await settle();
    expect(fake.listenerCount("terminal-output")).toBe(1);
    expect(observers.live).toBe(1);
    const terminal = view.terminal();
    view.unmount();
    expect(terminal.disposed).toBe(true);
    expect(terminal.dataHandlers.size + terminal.resizeHandlers.size).toBe(0);
    expect(fake.listenerCount("terminal-output") + fake.listenerCount("terminal-exit")).toBe(0);
    expect(observers.live).toBe(0);
    expect(view.actionsRef.current.size).toBe(0);
    expect(view.calls("stop_terminal")).toEqual([{ terminalId: "terminal-1" }]);
  });

  it("removes its listeners at once when unmounted while they were being registered", async () => {
    const fake = installFakeHost();
    const view = mount(fake);
    view.unmount();
    await settle();
    expect(fake.listenerCount("terminal-output") + fake.listenerCount("terminal-exit")).toBe(0);
    expect(view.calls("start_terminal")).toEqual([]);
  });
});

describe("changeDirectoryLine", () => {
  it.each([
    ["/home/ann/app", "X11; Linux x86_64", "cd '/home/ann/app'\r"],
    ["/tmp/$(rm -rf ~)`x`", "X11; Linux x86_64", "cd '/tmp/$(rm -rf ~)`x`'\r"],
    ["C:\\work\\app", "Windows NT 10.0; Win64", 'cd /d "C:\\work\\app"\r'],
  ])("%s", (path, agent, line) => {
    expect(changeDirectoryLine(path, agent)).toBe(line);
  });
});
