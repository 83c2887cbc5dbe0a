import { act, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeHost } from "../../test/fakeHost";
import type { FakeHost } from "../../test/fakeHost";

import { BuildsPanel } from "./BuildsPanel";
import { useBuilds } from "./useBuilds";

const project = "/home/dev/shop_app";
let fake: FakeHost;

function Harness({
  setFlutterOutput,
  showOutput,
}: {
  setFlutterOutput: (pieces: string[]) => void;
  showOutput: () => void;
}) {
  const builds = useBuilds({ projectPath: project, setFlutterOutput, showOutput });
  return <BuildsPanel builds={builds} />;
}

beforeEach(() => {
  fake = installFakeHost();
});

describe("BuildsPanel", () => {
  it("builds in the chosen mode and shows the status, the artifact and the output", async () => {
    let finish: (value: unknown) => void = () => {};
    fake.answer("flutter_build", () => new Promise((resolve) => (finish = resolve)));
    const setFlutterOutput = vi.fn();
    const showOutput = vi.fn();
    render(<Harness setFlutterOutput={setFlutterOutput} showOutput={showOutput} />);
    expect(screen.getByRole("button", { name: "debug" })).toHaveClass("selected");
    await userEvent.click(screen.getByRole("button", { name: "release" }));
    expect(screen.getByRole("button", { name: "release" })).toHaveClass("build-mode selected");

    await userEvent.click(screen.getByRole("button", { name: "Build APK" }));
    expect(screen.getByRole("status")).toHaveTextContent("Building apk...");
    for (const name of ["Build APK", "Build App Bundle", "Build Web", "Build Windows"]) {
      expect(screen.getByRole("button", { name })).toBeDisabled();
    }
    expect(fake.calls).toEqual([
      { command: "flutter_build", args: { projectPath: project, target: "apk", mode: "release" } },
    ]);

    const artifact = `${project}/build/app/outputs/flutter-apk/app-release.apk`;
    await act(async () => finish({ output: "✓ Built app-release.apk", artifact_path: artifact }));
    expect(screen.getByRole("status")).toHaveTextContent("Build succeeded");
    expect(screen.getByRole("status")).not.toHaveClass("error");
    expect(screen.getByText(`Artifact: ${artifact}`)).toHaveAttribute("title", artifact);
    expect(setFlutterOutput).toHaveBeenCalledWith(["✓ Built app-release.apk"]);
    expect(showOutput).toHaveBeenCalledOnce();
    expect(screen.getByRole("button", { name: "Build APK" })).toBeEnabled();
  });

  it("shows no artifact line when the build names none", async () => {
    fake.answer("flutter_build", () => ({ output: "done", artifact_path: null }));
    render(<Harness setFlutterOutput={() => {}} showOutput={() => {}} />);
    await userEvent.click(screen.getByRole("button", { name: "Build Web" }));
    expect(await screen.findByText("Build succeeded")).toBeInTheDocument();
    expect(screen.queryByText(/Artifact:/)).toBeNull();
  });

  it("shows the back end's error in red and puts the failed build's log in the Output view", async () => {
    fake.answer("flutter_build", () => {
      throw new Error("Windows builds are only supported on Windows hosts.");
    });
    const setFlutterOutput = vi.fn();
    const showOutput = vi.fn();
    render(<Harness setFlutterOutput={setFlutterOutput} showOutput={showOutput} />);
    await userEvent.click(screen.getByRole("button", { name: "Build Windows" }));
    const status = await screen.findByRole("status");
    expect(status).toHaveTextContent("Windows builds are only supported on Windows hosts.");
    expect(status).toHaveClass("build-status error");
    expect(setFlutterOutput).toHaveBeenCalledWith([
      "Windows builds are only supported on Windows hosts.",
    ]);
    expect(showOutput).toHaveBeenCalledOnce();
  });
});

describe("useBuilds", () => {
  it("starts nothing without a project or while a build runs", async () => {
    fake.answer("flutter_build", () => new Promise(() => {}));
    const options = { setFlutterOutput: () => {}, showOutput: () => {} };
    const idle = renderHook(() => useBuilds({ projectPath: null, ...options }));
    await act(() => idle.result.current.runBuild("apk"));
    const { result } = renderHook(() => useBuilds({ projectPath: project, ...options }));
    act(() => {
      void result.current.runBuild("apk");
      void result.current.runBuild("web");
    });
    expect(fake.calls.map((call) => call.args)).toEqual([
      { projectPath: project, target: "apk", mode: "debug" },
    ]);
  });
});
