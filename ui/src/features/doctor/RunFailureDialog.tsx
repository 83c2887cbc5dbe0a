import type { BottomPanelTab } from "../../base/workbench";
import type { DoctorReport } from "../../bridge";
import "./RunFailureDialog.css";

interface RunFailureDialogProps {
  runError: string | null;
  runDiagnosis: DoctorReport | null;
  runDiagnosisLoading: boolean;
  setRunError: (error: string | null) => void;
  setRunDiagnosis: (report: DoctorReport | null) => void;
  setTerminalTab: (tab: BottomPanelTab) => void;
}

// Stand-in until the diagnosis dialog lands: says that the run failed and shows the error.
export function RunFailureDialog(props: RunFailureDialogProps) {
  if (props.runError === null) {
    return null;
  }
  const close = () => {
    props.setRunError(null);
    props.setRunDiagnosis(null);
  };
  return (
    <div className="run-error-overlay">
      <aside className="run-error-panel">
        <button type="button" className="run-error-close" aria-label="Close error" onClick={close}>
          ×
        </button>
        <div className="run-error-content">
          <div className="run-error-eyebrow">RUN FAILED</div>
          <h2>We couldn't run your project</h2>
          <pre className="run-error-text">{props.runError}</pre>
        </div>
      </aside>
    </div>
  );
}
