import { useState } from "react";
import type { ChangeEvent } from "react";

import type { EditorPreferences } from "./editorPreferences";
import { fontSizeFromField, tabSizeFromField } from "./editorPreferences";
import type { EditorPreferenceSetters } from "./useEditorPreferences";
import "./SettingsPanel.css";

interface SettingsPanelProps {
  editorPreferences: EditorPreferences;
  setters: EditorPreferenceSetters;
  resetTerminalSize: () => void;
}

interface NumberSettingProps {
  label: string;
  min: number;
  max: number;
  value: number;
  commit: (text: string) => void;
}

// A number field that takes its text when the user is done with it (Enter or leaving the
// field), so a value typed digit by digit is never read, or corrected, halfway.
function NumberSetting({ label, min, max, value, commit }: NumberSettingProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const done = () => {
    if (draft !== null) {
      commit(draft);
      setDraft(null);
    }
  };
  return (
    <label className="settings-row">
      <span>{label}</span>
      <input
        className="settings-number"
        type="number"
        min={min}
        max={max}
        value={draft ?? String(value)}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={done}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            done();
          }
        }}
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
        min={10}
        max={24}
        value={editorPreferences.editorFontSize}
        commit={(text) => setters.setEditorFontSize(fontSizeFromField(text))}
      />
      <NumberSetting
        label="Tab size"
        min={2}
        max={8}
        value={editorPreferences.tabSize}
        commit={(text) => setters.setTabSize(tabSizeFromField(text))}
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
