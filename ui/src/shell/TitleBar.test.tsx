import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";

import { installFakeHost } from "../test/fakeHost";

import { App } from "./App";

describe("TitleBar", () => {
  it("moves the window by the empty strip only", () => {
    installFakeHost();
    render(<App />);
    expect(document.querySelector(".app-titlebar-drag")).toHaveAttribute(
      "data-halbor-drag-region",
      "true",
    );
    for (const selector of [".app-titlebar-logo", ".app-menu", ".app-window-controls"]) {
      expect(document.querySelector(selector)).toHaveAttribute("data-halbor-drag-region", "false");
    }
    expect(screen.getByRole("button", { name: "Halbor Studio" })).toHaveTextContent("HS");
  });

  it.each([
    ["Minimize", "plugin:window|minimize"],
    ["Maximize", "plugin:window|toggle_maximize"],
    ["Close", "plugin:window|close"],
  ])("%s asks the host for %s", async (label, command) => {
    const fake = installFakeHost();
    fake.answer("plugin:window|is_maximized", () => false);
    render(<App />);
    await userEvent.click(await screen.findByRole("button", { name: label }));
    expect(fake.calls.map((call) => call.command)).toContain(command);
  });

  it("shows Restore once maximized, by its own button or by a resize, and stops listening on unmount", async () => {
    const fake = installFakeHost();
    let maximized = false;
    fake.answer("plugin:window|is_maximized", () => maximized);
    fake.answer("plugin:window|toggle_maximize", () => {
      maximized = !maximized;
      return null;
    });
    const { unmount } = render(<App />);
    await userEvent.click(await screen.findByRole("button", { name: "Maximize" }));
    expect(await screen.findByRole("button", { name: "Restore" })).toHaveAttribute(
      "title",
      "Restore",
    );

    maximized = false;
    await act(async () => fake.emit("halbor://resized", { width: 1024, height: 768 }));
    expect(await screen.findByRole("button", { name: "Maximize" })).toBeInTheDocument();

    unmount();
    await act(async () => {});
    expect(fake.listenerCount("halbor://resized")).toBe(0);
  });

  it("goes through an open menu with the arrows, runs an item on Enter and closes on Escape", async () => {
    installFakeHost();
    render(<App />);
    await userEvent.click(screen.getByRole("button", { name: "Help" }));
    await userEvent.keyboard("{ArrowDown}");
    expect(screen.getByRole("menuitem", { name: /Keyboard Shortcuts/ })).toHaveFocus();
    await userEvent.keyboard("{ArrowUp}");
    expect(screen.getByRole("menuitem", { name: "About Halbor Studio" })).toHaveFocus();
    await userEvent.keyboard("{ArrowLeft}");
    expect(screen.getByRole("menu", { name: "Terminal" })).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "Help" }));
    await userEvent.keyboard("{ArrowUp}{Enter}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByRole("alertdialog", { name: "About Halbor Studio" })).toBeInTheDocument();
  });

  it("opens no context menu on the title bar", () => {
    installFakeHost();
    render(<App />);
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.querySelector(".app-titlebar-drag")?.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});
