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
      <label className="settings-row">
        <span>Editor font size</span>
        <input
          className="settings-number"
          type="number"
          min={10}
          max={24}
          value={editorPreferences.editorFontSize}
          onChange={(event) => setters.setEditorFontSize(fontSizeFromField(event.target.value))}
        />
      </label>
      <label className="settings-row">
        <span>Tab size</span>
        <input
          className="settings-number"
          type="number"
          min={2}
          max={8}
          value={editorPreferences.tabSize}
          onChange={(event) => setters.setTabSize(tabSizeFromField(event.target.value))}
        />
      </label>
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
