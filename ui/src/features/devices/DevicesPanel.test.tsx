import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";

import type { RunTarget } from "../../bridge";

import { DevicesPanel } from "./DevicesPanel";

const linux: RunTarget = { id: "linux", name: "Linux", platform: "linux-x64", status: "Available" };
const chrome: RunTarget = {
  id: "chrome",
  name: "Chrome",
  platform: "web-javascript",
  status: "Available",
};
const web: RunTarget = {
  id: "web-server",
  name: "Web Server",
  platform: "Web",
  status: "Available",
};

function panel(devices: RunTarget[], runTargets: RunTarget[], devicesLoading = false) {
  const setSelectedTarget = vi.fn();
  const detectDevices = vi.fn();
  render(
    <DevicesPanel
      devices={devices}
      devicesLoading={devicesLoading}
      runTargets={runTargets}
      selectedTarget="chrome"
      setSelectedTarget={setSelectedTarget}
      detectDevices={detectDevices}
    />,
  );
  return { setSelectedTarget, detectDevices };
}

const rowTexts = () =>
  [...document.querySelectorAll(".device-sidebar-item")].map((row) => row.textContent);

describe("DevicesPanel", () => {
  it("lists the devices, then the run targets that are not devices", () => {
    panel([linux, chrome], [chrome, web]);
    expect(rowTexts()).toEqual([
      "Linuxlinux-x64 · linuxAvailable",
      "Chromeweb-javascript · chromeAvailable",
      "Web ServerWeb · web-serverAvailable",
    ]);
    expect(screen.queryByText("No connected devices")).toBeNull();
  });

  it("names a device's platform as its run target does, where it is one", () => {
    // The back end's answers for the Linux desktop, Chrome and an Android emulator.
    const devices: RunTarget[] = [
      { id: "linux", name: "Linux", platform: "Other", status: "Available" },
      { id: "chrome", name: "Chrome", platform: "Web", status: "Available" },
      {
        id: "emulator-5554",
        name: "sdk gphone64 x86 64",
        platform: "Android",
        status: "Available",
      },
    ];
    const targets: RunTarget[] = [
      { id: "linux", name: "Linux (desktop)", platform: "Linux", status: "Available" },
      { id: "chrome", name: "Chrome (web)", platform: "Web", status: "Available" },
    ];
    panel(devices, targets);
    expect(rowTexts()).toEqual([
      "LinuxLinux · linuxAvailable",
      "ChromeWeb · chromeAvailable",
      "sdk gphone64 x86 64Android · emulator-5554Available",
    ]);
  });

  it.each([
    [false, "No connected devices"],
    [true, "Detecting devices..."],
  ])("without devices (loading %s) says %s above the run targets", (loading, text) => {
    panel([], [chrome, web], loading);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(rowTexts()).toHaveLength(2);
  });

  it("selects a row's target and refreshes on request", async () => {
    const { setSelectedTarget, detectDevices } = panel([linux, chrome], [linux, chrome]);
    expect(screen.getByText("Chrome").closest("button")).toHaveClass("selected");
    await userEvent.click(screen.getByText("Linux"));
    expect(setSelectedTarget).toHaveBeenCalledWith("linux");
    await userEvent.click(screen.getByRole("button", { name: "Refresh devices" }));
    expect(detectDevices).toHaveBeenCalledOnce();
  });

  it("keeps the run target when a device that is not one of the project's targets is clicked", async () => {
    const { setSelectedTarget } = panel([linux, chrome], [chrome, web]);
    const row = screen.getByText("Linux").closest("button") as HTMLElement;
    expect(row).toBeDisabled();
    expect(row).toHaveAttribute("title", "Not a run target of this project");
    await userEvent.click(row);
    expect(setSelectedTarget).not.toHaveBeenCalled();
    await userEvent.click(screen.getByText("Web Server"));
    expect(setSelectedTarget).toHaveBeenCalledWith("web-server");
  });
});
