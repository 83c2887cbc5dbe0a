import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { terminalSessionId } from "../features/terminal";
import { closeAppWindow, installAppBridge, openOnProject } from "../test/appWindow";
import { doctorIssue, doctorReport } from "../test/doctorFixtures";
import type { FakeBridge } from "../test/fakeBridge";
import { flutterTools } from "../test/fixtures";

import { App } from "./App";
import { windowSessionKey } from "./windowSessionKey";

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installAppBridge();
  vi.spyOn(window, "alert").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(closeAppWindow);

const statusBar = () => within(document.querySelector(".statusbar") as HTMLElement);

describe("App", () => {
  it("shows the home view without a project in the address", async () => {
    render(<App />);
    expect(await screen.findByText("Build without the setup headache.")).toBeInTheDocument();
    expect(statusBar().getByText("No project open")).toBeInTheDocument();
    expect(statusBar().getByText("No project")).toBeInTheDocument();
    expect(document.querySelector(".statusbar .status-dot")).toHaveClass("status-dot-muted");
    expect(statusBar().queryByText("Run")).toBeNull();
    expect(bridge.commandNames()).toEqual(["get_default_terminal_directory"]);
  });

  it("opens the project in the address once and names it in the status bar", async () => {
    await openOnProject();
    expect(bridge.callsOf("detect_project")).toEqual([{ path: "/home/dev/shop_app" }]);
    expect(statusBar().getByText("shop_app")).toHaveAttribute("title", "/home/dev/shop_app");
    expect(statusBar().getByText("Environment ready")).toBeInTheDocument();
    const target = statusBar().getByRole("combobox", { name: "Run target" }) as HTMLSelectElement;
    expect(target.value).toBe("linux");
    expect([...target.options].map((option) => option.text)).toEqual([
      "Linux (desktop) · Linux",
      "Chrome (web) · Web",
    ]);
    expect(statusBar().getByTitle("Run Flutter project")).toBeEnabled();
  });

  it("shows the project setup in the popover and closes it on an outside press", async () => {
    await openOnProject();
    fireEvent.click(statusBar().getByTitle("Project detection and environment status"));
    const popover = screen.getByRole("dialog", { name: "Project setup status" });
    const inside = within(popover);
    expect(inside.getByText("Project setup")).toBeInTheDocument();
    expect(inside.getByText("Detected configuration")).toBeInTheDocument();
    expect(inside.getByText("Android application").nextSibling).toHaveTextContent(
      "com.example.shop_app",
    );
    expect(
      inside.getByText("Git repository was not detected for this project."),
    ).toBeInTheDocument();
    expect(inside.getByText("Dart SDK version: 3.5.3 (stable)")).toBeInTheDocument();
    fireEvent.mouseDown(document.querySelector(".main-area") as HTMLElement);
    expect(screen.queryByRole("dialog", { name: "Project setup status" })).toBeNull();
  });

  it("re-checks the tools from the popover and counts a missing one", async () => {
    await openOnProject();
    bridge.answer("check_environment", [
      flutterTools[0],
      { name: "Dart", installed: false, version: null, detail: "Dart SDK was not found" },
    ]);
    fireEvent.click(statusBar().getByTitle("Project detection and environment status"));
    fireEvent.click(screen.getByRole("button", { name: "Check required development tools" }));
    expect(await statusBar().findByText("1 setup issue")).toBeInTheDocument();
    expect(bridge.callsOf("check_environment").at(-1)).toEqual({
      projectType: "Flutter",
      projectPath: "/home/dev/shop_app",
    });
    expect(
      screen.getByText("Install the Dart SDK, or install Flutter which includes Dart."),
    ).toBeInTheDocument();
    expect(
      screen.getByText("This project may not run until the missing tools are installed."),
    ).toBeInTheDocument();
  });

  it("switches the theme from the settings panel and stores it", async () => {
    await openOnProject();
    fireEvent.keyDown(document.body, { code: "Comma", ctrlKey: true });
    const select = await screen.findByRole("combobox", { name: "Editor theme" });
    expect(document.querySelector(".studio-shell")).toHaveAttribute("data-theme", "dark");
    fireEvent.change(select, { target: { value: "light" } });
    expect(document.querySelector(".studio-shell")).toHaveAttribute("data-theme", "light");
    expect(document.querySelector(".terminal-panel")).toHaveAttribute("data-theme", "light");
    expect(JSON.parse(localStorage.getItem("halbor-studio.editor-preferences") ?? "{}")).toEqual({
      editorFontSize: 13,
      wordWrap: true,
      editorTheme: "light",
      showMinimap: true,
      showLineNumbers: true,
      tabSize: 2,
    });
  });

  it("writes the defaults at start", () => {
    render(<App />);
    expect(localStorage.getItem("halbor-studio.editor-preferences")).toBe(
      '{"editorFontSize":13,"wordWrap":true,"editorTheme":"dark","showMinimap":true,"showLineNumbers":true,"tabSize":2}',
    );
  });

  it("reports a refused run in the output and asks the doctor", async () => {
    await openOnProject();
    bridge
      .fail("run_flutter_project", "Flutter project is already running")
      .answer("analyze_project_doctor", {
        healthy: true,
        errors: 0,
        warnings: 0,
        info: 0,
        issues: [],
      });
    fireEvent.click(statusBar().getByTitle("Run Flutter project"));
    expect(await screen.findByText("We couldn't run your project")).toBeInTheDocument();
    expect(bridge.callsOf("run_flutter_project")).toEqual([
      { projectPath: "/home/dev/shop_app", deviceId: "linux" },
    ]);
    expect(bridge.callsOf("analyze_project_doctor")).toEqual([
      { projectPath: "/home/dev/shop_app", output: "Flutter project is already running" },
    ]);
    expect(document.querySelector(".terminal-output")).toHaveTextContent(
      "Failed to run Flutter project: Flutter project is already running",
    );
    expect(statusBar().getByTitle("Run Flutter project")).toBeInTheDocument();
  });

  it("runs, reloads and keeps the controls when stop is refused", async () => {
    await openOnProject();
    bridge
      .answer("run_flutter_project", "Flutter project started")
      .answer("flutter_hot_reload", "Hot reload triggered")
      .fail("stop_flutter_project", "No Flutter project is currently running");
    fireEvent.click(statusBar().getByTitle("Run Flutter project"));
    fireEvent.click(await statusBar().findByTitle("Hot Reload"));
    await waitFor(() =>
      expect(document.querySelector(".terminal-output")?.textContent).toBe(
        "Starting project on linux...\nFlutter project started\nHot reload triggered\n",
      ),
    );
    act(() => bridge.emit("flutter-output", "Launching lib/main.dart on Linux in debug mode..."));
    fireEvent.click(statusBar().getByTitle("Stop Flutter project"));
    await waitFor(() =>
      expect(document.querySelector(".terminal-output")).toHaveTextContent(
        "No Flutter project is currently running",
      ),
    );
    expect(document.querySelector(".terminal-output")).toHaveTextContent("Launching lib/main.dart");
    expect(statusBar().getByTitle("Hot Restart")).toBeInTheDocument();
  });

  it.each([
    ["fails", { code: 1, success: false }, true],
    ["is killed", { code: null, success: false }, true],
    ["exits cleanly", { code: 0, success: true }, false],
  ])("gives Run back when the run's process %s by itself", async (_case, end, diagnosed) => {
    await openOnProject();
    bridge
      .answer("run_flutter_project", "Flutter project started")
      .answer("analyze_project_doctor", doctorReport([doctorIssue()]));
    fireEvent.click(statusBar().getByTitle("Run Flutter project"));
    await statusBar().findByTitle("Stop Flutter project");
    act(() => {
      bridge.emit("flutter-output", "FAILURE: Build failed with an exception.");
      bridge.emit("flutter-exit", end);
    });
    expect(await statusBar().findByTitle("Run Flutter project")).toBeEnabled();
    expect(statusBar().queryByTitle("Hot Reload")).toBeNull();
    const output =
      "Starting project on linux...\nFlutter project started\nFAILURE: Build failed with an exception.\n";
    if (diagnosed) {
      await waitFor(() =>
        expect(bridge.callsOf("analyze_project_doctor")).toEqual([
          { projectPath: "/home/dev/shop_app", output },
        ]),
      );
      expect(document.querySelector(".run-error-panel")).not.toBeNull();
    } else {
      expect(bridge.callsOf("analyze_project_doctor")).toEqual([]);
      expect(document.querySelector(".run-error-panel")).toBeNull();
    }
    // Run works again, and the end of a run this window does not show running changes nothing.
    fireEvent.click(statusBar().getByTitle("Run Flutter project"));
    await waitFor(() => expect(bridge.callsOf("run_flutter_project")).toHaveLength(2));
  });

  it("leaves a window alone that does not show the run as running when the run ends", async () => {
    await openOnProject();
    bridge.answer("analyze_project_doctor", doctorReport([]));
    act(() => bridge.emit("flutter-exit", { code: 1, success: false }));
    await act(async () => {});
    expect(bridge.callsOf("analyze_project_doctor")).toEqual([]);
    expect(document.querySelector(".run-error-panel")).toBeNull();
  });

  it("neither shows nor switches to the lines of a run another window started", async () => {
    await openOnProject();
    const viewTab = (name: string) => screen.getByRole("tab", { name });
    expect(viewTab("Terminal")).toHaveAttribute("aria-selected", "true");
    act(() => bridge.emit("flutter-output", "Launching lib/main.dart on Linux in debug mode..."));
    await act(async () => {});
    expect(viewTab("Terminal")).toHaveAttribute("aria-selected", "true");
    fireEvent.click(viewTab("Output"));
    expect(screen.getByText("No output yet")).toBeInTheDocument();
  });

  it("shows the empty workspace without a project and goes home from the mark", async () => {
    render(<App />);
    fireEvent.click(screen.getByRole("button", { name: "Explorer" }));
    expect(screen.getByText("No project opened")).toBeInTheDocument();
    expect(screen.getByText("Open a local project to start working.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Clone Repository" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Halbor Studio" }));
    expect(screen.getByText("Build without the setup headache.")).toBeInTheDocument();
  });

  it("hides the side panel when its panel is chosen again, and Ctrl+B brings it back", async () => {
    await openOnProject();
    const sidePanel = () => document.querySelector(".project-explorer-panel");
    fireEvent.keyDown(document.body, { code: "KeyE", ctrlKey: true, shiftKey: true });
    expect(sidePanel()).toBeNull();
    expect(document.querySelector(".developer-workspace")).toHaveClass("explorer-hidden");
    fireEvent.keyDown(document.body, { code: "KeyB", ctrlKey: true });
    expect(sidePanel()).not.toBeNull();
    fireEvent.keyDown(document.body, { code: "KeyD", ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(bridge.callsOf("detect_devices")).toHaveLength(2));
  });

  it("opens the chosen folder here when no project is open, else in a new window", async () => {
    render(<App />);
    bridge.host.answer("plugin:dialog|open", () => "/home/dev/shop_app");
    fireEvent.click(screen.getByRole("button", { name: "Open Project" }));
    await screen.findByText("Workspace ready");
    expect(bridge.callsOf("plugin:dialog|open")).toEqual([
      { title: "Open Project", directory: true, multiple: false },
    ]);
    expect(bridge.callsOf("detect_project")).toEqual([{ path: "/home/dev/shop_app" }]);

    bridge.host.answer("plugin:dialog|open", () => "/home/dev/other");
    fireEvent.click(screen.getByRole("button", { name: "File" }));
    fireEvent.mouseDown(screen.getByRole("menuitem", { name: /Open Folder/ }));
    await waitFor(() =>
      expect(bridge.callsOf("plugin:webview|create_webview_window")).toHaveLength(1),
    );
    expect(bridge.callsOf("plugin:webview|create_webview_window")[0]).toMatchObject({
      options: { url: "/?projectPath=%2Fhome%2Fdev%2Fother" },
    });
    expect(bridge.callsOf("detect_project")).toHaveLength(1);
  });

  it("switches and closes the title bar menus", async () => {
    render(<App />);
    const menuButton = (name: string) => screen.getByRole("button", { name });
    fireEvent.click(menuButton("File"));
    expect(menuButton("File")).toHaveClass("menu-active");
    expect(screen.getByRole("menuitem", { name: /Open Folder/ })).toHaveTextContent(
      "Ctrl+K Ctrl+O",
    );
    expect(screen.getByRole("menuitem", { name: /^Save\s*Ctrl\+S$/ })).toBeDisabled();
    fireEvent.click(menuButton("Edit"));
    expect(screen.getByRole("menuitem", { name: /Find in Files/ })).toBeDisabled();
    expect(menuButton("File")).not.toHaveClass("menu-active");
    fireEvent.mouseDown(document.querySelector(".main-area") as HTMLElement);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(menuButton("Help"));
    fireEvent.mouseDown(screen.getByRole("menuitem", { name: "About Halbor Studio" }));
    const about = screen.getByRole("alertdialog", { name: "About Halbor Studio" });
    expect(about).toHaveTextContent(
      "Halbor Studio A lightweight desktop IDE for local project workflows.",
    );
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(within(about).getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("Ctrl+` stops every terminal and hides the panel, then brings back Terminal 1", async () => {
    await openOnProject();
    fireEvent.keyDown(document.body, { code: "Backquote", ctrlKey: true, shiftKey: true });
    fireEvent.keyDown(document.body, { code: "Backquote", ctrlKey: true });
    await waitFor(() =>
      expect(document.querySelector(".terminal-panel")).toHaveClass("terminal-panel-hidden"),
    );
    // Once by the panel's close, once more as each emulator unmounts.
    const [first, second] = [1, 2].map((n) => ({
      terminalId: terminalSessionId(windowSessionKey(), n),
    }));
    // The emulators unmount after the panel has hidden, the machine's load deciding when.
    await waitFor(() =>
      expect(bridge.callsOf("stop_terminal")).toEqual([first, second, first, second]),
    );
    fireEvent.keyDown(document.body, { code: "Backquote", ctrlKey: true });
    expect(document.querySelector(".terminal-panel")).not.toHaveClass("terminal-panel-hidden");
    expect(
      screen.getAllByRole("tab", { name: /Terminal \d/ }).map((tab) => tab.textContent),
    ).toEqual(["Terminal 1"]);
  });

  it("puts the keyboard in the search box from Edit > Find in Files, also when the panel shows already", async () => {
    await openOnProject();
    const findInFiles = () => {
      fireEvent.click(screen.getByRole("button", { name: "Edit" }));
      fireEvent.mouseDown(screen.getByRole("menuitem", { name: /Find in Files/ }));
    };
    findInFiles();
    const box = await screen.findByRole("textbox", { name: "Search project" });
    await waitFor(() => expect(box).toHaveFocus());
    box.blur();
    findInFiles();
    await waitFor(() => expect(box).toHaveFocus());
  });

  it("shows the clone's file tree in the side panel, whichever panel was selected", async () => {
    bridge
      .answer("list_project_files", (args) =>
        args.path === "/home/dev/src/samples"
          ? [{ name: "lib", path: "/home/dev/src/samples/lib", is_dir: true }]
          : [],
      )
      .answer("git_clone", "/home/dev/src/samples");
    bridge.host.answer("plugin:dialog|open", () => "/home/dev/src");
    await openOnProject();
    fireEvent.click(screen.getByRole("button", { name: "Devices" }));
    fireEvent.click(screen.getByTitle("Home"));
    fireEvent.click(screen.getByRole("button", { name: /Clone Repository/ }));
    fireEvent.change(screen.getByRole("textbox", { name: "Repository URL" }), {
      target: { value: "https://example.com/samples.git" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Browse" }));
    await screen.findByDisplayValue("/home/dev/src");
    fireEvent.click(screen.getByRole("button", { name: "Clone" }));

    expect(await screen.findByRole("treeitem", { name: /lib/ })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Explorer" })).toHaveClass("active");
    // The clone's opening goes on past its file tree; it ends before the test does.
    await waitFor(() =>
      expect(document.querySelector(".workspace-background-status")).toHaveClass("is-ready"),
    );
  });
});
