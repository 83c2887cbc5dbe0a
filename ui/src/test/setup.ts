import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";

import { pageDialogs } from "../features/dialog/pageDialogs";

import { removeFakeHost } from "./fakeHost";
import { installFakeLayout } from "./fakeXterm";

// The two widgets need a browser that lays out and paints: tests get the recording stand-in of
// the terminal emulator, and a code editor that stays "Loading..." unless a test loads one.
vi.mock("@xterm/xterm", async () => ({ Terminal: (await import("./fakeXterm")).FakeTerminal }));
vi.mock("@xterm/xterm/css/xterm.css", () => ({}));
vi.mock("@xterm/addon-fit", async () => ({ FitAddon: (await import("./fakeXterm")).FakeFitAddon }));
vi.mock("@xterm/addon-web-links", async () => ({
  WebLinksAddon: (await import("./fakeXterm")).FakeWebLinksAddon,
}));
vi.mock("../features/editor/monacoRuntime", () => ({ loadMonaco: () => new Promise(() => {}) }));

// A busy machine can take more than the default second to render a whole window.
configure({ asyncUtilTimeout: 5000 });

beforeEach(() => {
  installFakeLayout();
});

afterEach(() => {
  // A question left open by one test never reaches the next.
  pageDialogs.get().forEach((request) => request.answer(false));
  cleanup();
  removeFakeHost();
  vi.unstubAllGlobals();
});
