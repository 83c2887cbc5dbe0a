import { useState } from "react";
import type { ChangeEvent } from "react";

import type { EditorPreferences, FieldRange } from "./editorPreferences";
import { fieldValue, fontSizeRange, tabSizeRange } from "./editorPreferences";
import type { EditorPreferenceSetters } from "./useEditorPreferences";
import "./SettingsPanel.css";

interface SettingsPanelProps {
  editorPreferences: EditorPreferences;
  setters: EditorPreferenceSetters;
  resetTerminalSize: () => void;
}

interface NumberSettingProps {
  label: string;
  range: FieldRange;
  value: number;
  apply: (value: number) => void;
}

// A number field that applies each value in range as soon as it is typed, and lets the user
// type through values that are not ("1" on the way to "16", an emptied field) without
// correcting them; leaving the field shows the value in effect again.
function NumberSetting({ label, range, value, apply }: NumberSettingProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label className="settings-row">
      <span>{label}</span>
      <input
        className="settings-number"
        type="number"
        min={range.min}
        max={range.max}
        value={draft ?? String(value)}
        onChange={(event) => {
          const text = event.target.value;
          setDraft(text);
          const typed = fieldValue(text, range);
          if (typed !== null && typed !== value) {
            apply(typed);
          }
        }}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}

export function SettingsPanel({
  editorPreferences,
  setters,
  resetTerminalSize,
}: SettingsPanelProps) {
  const toggles: { label: string; checked: boolean; set: (value: boolean) => void }[] = [
    { label: "Word wrap", checked: editorPreferences.wordWrap, set: setters.setWordWrap },
    { label: "Show minimap", checked: editorPreferences.showMinimap, set: setters.setShowMinimap },
    {
      label: "Show line numbers",
      checked: editorPreferences.showLineNumbers,
      set: setters.setShowLineNumbers,
    },
  ];

  return (
    <div className="sidebar-panel-content settings-sidebar-panel">
      <div className="sidebar-panel-header">
        <span>Settings</span>
      </div>
      <div className="settings-section-title">Appearance</div>
      <label className="settings-row">
        <span>Editor theme</span>
        <select
          className="settings-select"
          value={editorPreferences.editorTheme}
          onChange={(event: ChangeEvent<HTMLSelectElement>) =>
            setters.setEditorTheme(event.target.value === "light" ? "light" : "dark")
          }
        >
          <option value="dark">Dark</option>
          <option value="light">Light</option>
        </select>
      </label>
      <div className="settings-section-title">Editor</div>
      <NumberSetting
        label="Editor font size"
        range={fontSizeRange}
        value={editorPreferences.editorFontSize}
        apply={setters.setEditorFontSize}
      />
      <NumberSetting
        label="Tab size"
        range={tabSizeRange}
        value={editorPreferences.tabSize}
        apply={setters.setTabSize}
      />
      {toggles.map((toggle) => (
        <label key={toggle.label} className="settings-row settings-toggle">
          <span>{toggle.label}</span>
          <input
            type="checkbox"
            checked={toggle.checked}
            onChange={(event) => toggle.set(event.target.checked)}
          />
        </label>
      ))}
      <button type="button" className="small-action-button" onClick={resetTerminalSize}>
        Reset terminal size
      </button>
      <p className="settings-note">Editor preferences are saved on this device.</p>
    </div>
  );
}
