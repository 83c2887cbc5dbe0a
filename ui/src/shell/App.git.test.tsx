import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { closeAppWindow, installAppBridge, shopAppAddress } from "../test/appWindow";
import type { FakeBridge } from "../test/fakeBridge";

import { App } from "./App";

// The code editor never loads here, so a save writes what the tab holds.
vi.mock("../features/editor/monacoRuntime", () => ({
  loadMonaco: () => new Promise(() => {}),
}));

let bridge: FakeBridge;
const shopApp = "/home/dev/shop_app";
const mainDart = `${shopApp}/lib/main.dart`;

beforeEach(() => {
  bridge = installAppBridge()
    .answer("list_project_files", ({ path }) =>
      path === shopApp
        ? [
            { name: "lib", path: `${shopApp}/lib`, is_dir: true },
            { name: "pubspec.yaml", path: `${shopApp}/pubspec.yaml`, is_dir: false },
          ]
        : [{ name: "main.dart", path: mainDart, is_dir: false }],
    )
    .answer("read_project_file", "void main() {}\n")
    .answer("write_project_file", null)
    .answer("git_status", {
      available: true,
      is_repo: true,
      branch: "main",
      changes: [],
      message: null,
    });
  for (const method of ["info", "log", "error"] as const) {
    vi.spyOn(console, method).mockImplementation(() => {});
  }
});

afterEach(closeAppWindow);

describe("App and source control", () => {
  it("reloads the shown Git status after a save", async () => {
    window.history.replaceState(null, "", shopAppAddress);
    render(<App />);
    await screen.findByText("Workspace ready");
    await userEvent.click(await screen.findByText("lib"));
    await userEvent.click(await screen.findByText("main.dart"));
    await waitFor(() => expect(bridge.callsOf("read_project_file")).toHaveLength(1));

    fireEvent.keyDown(document.body, { code: "KeyG", ctrlKey: true, shiftKey: true });
    await screen.findByText("Working tree clean");
    expect(bridge.callsOf("git_status")).toHaveLength(1);

    fireEvent.keyDown(document.body, { code: "KeyS", ctrlKey: true });
    await waitFor(() => expect(bridge.callsOf("git_status")).toHaveLength(2));
    expect(bridge.commandNames().slice(-2)).toEqual(["write_project_file", "git_status"]);
  });
});
