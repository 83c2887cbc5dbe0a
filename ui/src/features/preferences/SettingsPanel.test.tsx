import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";

import { editorPreferencesKey } from "./editorPreferences";
import type { EditorPreferences } from "./editorPreferences";
import { SettingsPanel } from "./SettingsPanel";
import { useEditorPreferences } from "./useEditorPreferences";

// The panel over the shell's real preferences, recording every record that took effect.
function renderPanel() {
  const applied: EditorPreferences[] = [];
  function Harness() {
    const [preferences, setters] = useEditorPreferences();
    if (applied.at(-1) !== preferences) {
      applied.push(preferences);
    }
    return (
      <>
        <SettingsPanel
          editorPreferences={preferences}
          setters={setters}
          resetTerminalSize={() => {}}
        />
        <button type="button">elsewhere</button>
      </>
    );
  }
  render(<Harness />);
  return applied;
}

beforeEach(() => localStorage.removeItem(editorPreferencesKey));

describe("SettingsPanel number fields", () => {
  // Each case: the keys typed into the emptied field, the values that took effect on the way,
  // and what the field shows while focused and after the focus left it.
  it.each([
    {
      field: "Editor font size",
      key: "editorFontSize",
      keys: "16",
      applied: [16],
      typing: "16",
      left: "16",
    },
    {
      field: "Editor font size",
      key: "editorFontSize",
      keys: "30",
      applied: [],
      typing: "30",
      left: "13",
    },
    {
      field: "Editor font size",
      key: "editorFontSize",
      keys: "9",
      applied: [],
      typing: "9",
      left: "13",
    },
    {
      field: "Editor font size",
      key: "editorFontSize",
      keys: "",
      applied: [],
      typing: "",
      left: "13",
    },
    { field: "Tab size", key: "tabSize", keys: "4", applied: [4], typing: "4", left: "4" },
    { field: "Tab size", key: "tabSize", keys: "9", applied: [], typing: "9", left: "2" },
    { field: "Tab size", key: "tabSize", keys: "48", applied: [4], typing: "48", left: "4" },
    { field: "Tab size", key: "tabSize", keys: "2.5", applied: [], typing: "2.5", left: "2" },
  ] as const)(
    "$field: typing $keys applies $applied, shows $typing, then $left once left",
    async ({ field, key, keys, applied, typing, left }) => {
      const records = renderPanel();
      const input = screen.getByRole("spinbutton", { name: field });
      await userEvent.clear(input);
      if (keys !== "") {
        await userEvent.type(input, keys);
      }
      expect(records.slice(1).map((record) => record[key])).toEqual(applied);
      // Nothing typed is corrected while the field has the focus.
      expect(input).toHaveDisplayValue(typing);
      await userEvent.click(screen.getByRole("button", { name: "elsewhere" }));
      expect(input).toHaveDisplayValue(left);
      const stored = JSON.parse(localStorage.getItem(editorPreferencesKey) ?? "{}") as Record<
        string,
        unknown
      >;
      expect(String(stored[key])).toBe(left);
    },
  );

  it("applies each value in range on the way, digit by digit", async () => {
    const records = renderPanel();
    const input = screen.getByRole("spinbutton", { name: "Editor font size" });
    await userEvent.clear(input);
    // "1" is out of range on the way to 12, and again after deleting the 2 on the way to 18.
    await userEvent.type(input, "12{Backspace}8");
    expect(records.slice(1).map((record) => record.editorFontSize)).toEqual([12, 18]);
    expect(input).toHaveDisplayValue("18");
  });
});
