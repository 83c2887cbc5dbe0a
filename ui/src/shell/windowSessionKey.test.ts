import { afterEach, describe, expect, it } from "vitest";

import { terminalSessionId } from "../features/terminal";

import { windowSessionKey } from "./windowSessionKey";

afterEach(() => window.sessionStorage.clear());

describe("windowSessionKey", () => {
  it("stays the same through a reload of the window's page and differs in another window", () => {
    const key = windowSessionKey();
    expect(key).toMatch(/^[0-9a-f]{12}$/);
    // A reload keeps the window's session storage.
    expect(windowSessionKey()).toBe(key);
    // Another window starts with session storage of its own.
    window.sessionStorage.clear();
    const other = windowSessionKey();
    expect(other).not.toBe(key);
    expect(terminalSessionId(other, 1)).not.toBe(terminalSessionId(key, 1));
  });
});
