import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";

import { defaultEditorPreferences } from "./editorPreferences";
import { SettingsPanel } from "./SettingsPanel";

function renderPanel() {
  const setters = {
    setEditorFontSize: vi.fn(),
    setWordWrap: vi.fn(),
    setEditorTheme: vi.fn(),
    setShowMinimap: vi.fn(),
    setShowLineNumbers: vi.fn(),
    setTabSize: vi.fn(),
  };
  render(
    <SettingsPanel
      editorPreferences={defaultEditorPreferences}
      setters={setters}
      resetTerminalSize={() => {}}
    />,
  );
  return setters;
}

describe("SettingsPanel", () => {
  it.each([
    ["font size", "Editor font size", "setEditorFontSize", "16{Tab}", 16],
    ["font size", "Editor font size", "setEditorFontSize", "18{Enter}", 18],
    ["tab size", "Tab size", "setTabSize", "9{Enter}", 8],
    ["tab size", "Tab size", "setTabSize", "{Tab}", 2],
  ] as const)(
    "takes the %s when the user is done typing (%s %j)",
    async (_case, label, setter, keys, expected) => {
      const setters = renderPanel();
      const field = screen.getByRole("spinbutton", { name: label });
      await userEvent.clear(field);
      const typed = keys.replace(/\{(Tab|Enter)\}$/, "");
      if (typed !== "") {
        await userEvent.type(field, typed);
      }
      // Nothing is read while digits are still coming.
      expect(setters[setter]).not.toHaveBeenCalled();
      expect(field).toHaveValue(typed === "" ? null : Number(typed));
      await userEvent.keyboard(keys.endsWith("{Enter}") ? "{Enter}" : "{Tab}");
      expect(setters[setter].mock.calls).toEqual([[expected]]);
    },
  );
});
