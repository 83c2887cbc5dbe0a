import type { DoctorIssue } from "../../bridge";

import { confirmationForIssue, fixButtonLabel } from "./doctorFixes";
import type { DoctorFixConfirmation } from "./doctorFixes";
import type { DiagnosisOrigin, RunDiagnosis } from "./useRunDiagnosis";
import "./RunFailureDialog.css";

interface RunFailureDialogProps {
  diagnosis: Pick<
    RunDiagnosis,
    "runError" | "origin" | "runDiagnosis" | "runDiagnosisLoading" | "closeRunFailure"
  >;
  showOutput: () => void;
  // An issue card's fix button proposes its fix to the safe-fix and guided-fix dialogs.
  proposeFix: (confirmation: DoctorFixConfirmation) => void;
}

// The panel says what it answers: a run that failed, or the user's own call to the doctor.
const headings: Record<DiagnosisOrigin, { eyebrow: string; heading: string }> = {
  run: { eyebrow: "RUN FAILED", heading: "We couldn't run your project" },
  doctor: { eyebrow: "PROJECT DOCTOR", heading: "Your project's diagnosis" },
};

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

const gravity: Record<string, number> = { error: 0, warning: 1 };

// Errors first, then warnings, then what is only information; otherwise in the doctor's order.
function byGravity(issues: DoctorIssue[]): DoctorIssue[] {
  return [...issues].sort(
    (first, second) => (gravity[first.severity] ?? 2) - (gravity[second.severity] ?? 2),
  );
}

function severityLabel(severity: string): string {
  if (severity === "error") {
    return "Error";
  }
  return severity === "warning" ? "Warning" : "Info";
}

function IssueCard({
  issue,
  proposeFix,
}: {
  issue: DoctorIssue;
  proposeFix: (confirmation: DoctorFixConfirmation) => void;
}) {
  const confirmation = confirmationForIssue(issue);
  return (
    <article className="run-diagnosis-issue">
      <div className="run-diagnosis-issue-top">
        <span className={`run-diagnosis-severity ${issue.severity}`}>
          {severityLabel(issue.severity)}
        </span>
        <span className="run-diagnosis-category">{issue.category}</span>
      </div>
      <h3 className="run-diagnosis-title">{issue.title}</h3>
      <p className="run-diagnosis-message">{issue.message}</p>
      {issue.recommendation !== "" && (
        <div className="run-diagnosis-recommendation">
          <strong>Recommended action</strong>
          <p>{issue.recommendation}</p>
        </div>
      )}
      {issue.fix_available && (
        <button
          type="button"
          className="run-error-primary"
          disabled={confirmation === null}
          title={confirmation === null ? (issue.fix_description ?? undefined) : undefined}
          onClick={() => confirmation && proposeFix(confirmation)}
        >
          {fixButtonLabel(issue.fix_type)}
        </button>
      )}
    </article>
  );
}

// The side panel over the main area that follows a failed run: the doctor's diagnosis of its
// error text, or what to look at when the doctor found nothing.
export function RunFailureDialog(props: RunFailureDialogProps) {
  const { runError, runDiagnosis, runDiagnosisLoading, closeRunFailure: close } = props.diagnosis;
  const { showOutput } = props;
  if (runError === null) {
    return null;
  }
  const { eyebrow, heading } = headings[props.diagnosis.origin];

  let block;
  if (runDiagnosisLoading) {
    block = (
      <div className="run-diagnosis-loading" role="status">
        <span className="run-diagnosis-spinner" aria-hidden="true" />
        <div>
          <strong>Diagnosing the problem</strong>
          <p>Halbor Studio is checking the project and run output...</p>
        </div>
      </div>
    );
  } else if (runDiagnosis !== null && runDiagnosis.issues.length > 0) {
    const count =
      runDiagnosis.errors > 0
        ? plural(runDiagnosis.errors, "error")
        : plural(runDiagnosis.warnings, "warning");
    block = (
      <section className="run-diagnosis">
        <div className="run-diagnosis-heading">
          <span>Problem detected</span>
          <span className="run-diagnosis-count">{count}</span>
        </div>
        {byGravity(runDiagnosis.issues).map((issue) => (
          <IssueCard key={issue.id} issue={issue} proposeFix={props.proposeFix} />
        ))}
        <details className="run-error-raw">
          <summary>View technical output</summary>
          <pre>{runError}</pre>
        </details>
      </section>
    );
  } else {
    block = (
      <div className="run-diagnosis-empty">
        <strong>We couldn't identify the exact problem.</strong>
        <p>Check the terminal output for more information.</p>
        <button
          type="button"
          className="run-error-secondary"
          onClick={() => {
            showOutput();
            close();
          }}
        >
          View Output
        </button>
      </div>
    );
  }

  return (
    <div className="run-error-overlay">
      <aside className="run-error-panel">
        {/* The diagnosis scrolls above the footer, which is never over any of it. */}
        <div className="run-error-content">
          <button
            type="button"
            className="run-error-close"
            aria-label="Close error"
            onClick={close}
          >
            ×
          </button>
          <div className="run-error-icon" aria-hidden="true">
            !
          </div>
          <div className="run-error-eyebrow">{eyebrow}</div>
          <h2 className="run-error-heading">{heading}</h2>
          {block}
        </div>
        <footer className="run-error-footer">
          <button type="button" className="run-error-secondary" onClick={close}>
            Close
          </button>
          {!runDiagnosisLoading && (
            <button type="button" className="run-error-secondary" onClick={showOutput}>
              Open Output
            </button>
          )}
        </footer>
      </aside>
    </div>
  );
}
