import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MockInstance } from "vitest";

import type { CreateWindowCallbacks, WindowOptions } from "../../bridge";
import { installFakeHost } from "../../test/fakeHost";

import { openNewWindow } from "./openNewWindow";

type Create = (
  label: string,
  options: WindowOptions,
  callbacks: CreateWindowCallbacks,
) => Promise<void>;

let alert: MockInstance<typeof window.alert>;
let create: ReturnType<typeof vi.fn<Create>>;

beforeEach(() => {
  installFakeHost();
  create = vi.fn<Create>(() => Promise.resolve());
  Object.assign(window.__halbor ?? {}, { createWindow: create });
  alert = vi.spyOn(window, "alert").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(Date, "now").mockReturnValue(1765880000000);
});

afterEach(() => vi.restoreAllMocks());

describe("openNewWindow", () => {
  it("opens a studio- window on the project's address", () => {
    openNewWindow("/home/dev/my app#1");
    expect(create).toHaveBeenCalledWith(
      "studio-1765880000000",
      {
        title: "halbor-studio",
        width: 1200,
        height: 800,
        decorations: false,
        resizable: true,
        center: true,
        url: "/?projectPath=%2Fhome%2Fdev%2Fmy%20app%231",
      },
      expect.anything(),
    );
  });

  it("opens an empty window on the default page", () => {
    openNewWindow();
    expect(create.mock.calls[0][1]).not.toHaveProperty("url");
  });

  it.each([
    ["/home/dev/app", "Could not open the new window for /home/dev/app. webview already exists"],
    [undefined, "Could not open the new window. webview already exists"],
  ])("reports a failed creation for %s", (path, text) => {
    openNewWindow(path);
    create.mock.calls[0][2].onFailed?.("webview already exists");
    expect(alert).toHaveBeenCalledWith(text);
  });

  it("reports a window that cannot be created at all", async () => {
    create.mockImplementation(() => Promise.reject(new Error("window label is taken")));
    openNewWindow("/home/dev/app");
    await vi.waitFor(() =>
      expect(alert).toHaveBeenCalledWith("Could not open a new window. window label is taken"),
    );
  });
});
