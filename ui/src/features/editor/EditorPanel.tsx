import type { EditorTab } from "./useEditorTabs";
import "./EditorPanel.css";

interface EditorPanelProps {
  activeEditorTab: EditorTab | null;
}

// Stand-in until the code editor lands: the tab strip and the empty editor.
export function EditorPanel({ activeEditorTab }: EditorPanelProps) {
  return (
    <section className="panel editor-panel">
      <div className="editor-tabs" />
      <div className="editor-container">
        {activeEditorTab === null && (
          <div className="editor-empty">
            <strong>Halbor Studio</strong>
            <span>Select a file from the Project Explorer</span>
          </div>
        )}
      </div>
    </section>
  );
}
