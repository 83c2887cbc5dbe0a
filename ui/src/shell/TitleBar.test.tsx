import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";

import { installFakeHost } from "../test/fakeHost";

import { App } from "./App";

describe("TitleBar", () => {
  it("shows the product name on a strip that moves the window", () => {
    installFakeHost();
    render(<App />);
    const name = screen.getByText("Halbor Studio");
    expect(name).toHaveAttribute("data-halbor-drag-region");
    expect(name.closest("header")).toHaveAttribute("data-halbor-drag-region");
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

  it("follows the window's maximized state when it is resized and stops listening on unmount", async () => {
    const fake = installFakeHost();
    let maximized = false;
    fake.answer("plugin:window|is_maximized", () => maximized);
    const { unmount } = render(<App />);
    expect(await screen.findByRole("button", { name: "Maximize" })).toBeInTheDocument();

    maximized = true;
    await act(async () => fake.emit("halbor://resized", { width: 1024, height: 768 }));
    expect(await screen.findByRole("button", { name: "Restore" })).toBeInTheDocument();

    unmount();
    await act(async () => {});
    expect(fake.listenerCount("halbor://resized")).toBe(0);
  });
});
