import { useEffect, useRef } from "react";

import type { DoctorFixConfirmation } from "./doctorFixes";
import {
  CloseControl,
  DescriptionBox,
  InfoCells,
  ModalHeader,
  ModalNote,
} from "./DoctorModalParts";
import type { DoctorFixActions, DoctorFixState } from "./useProjectDoctor";
import "./SafeFixDialog.css";

export interface SafeFixDialogProps {
  confirmation: DoctorFixConfirmation;
  fix: DoctorFixState & DoctorFixActions;
}

function Spinner() {
  return <span className="doctor-fix-spinner" aria-hidden="true" />;
}

function LiveOutput({ lines }: { lines: string[] }) {
  const box = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (box.current) {
      box.current.scrollTop = box.current.scrollHeight;
    }
  }, [lines]);
  return (
    <div className="doctor-fix-live-output" ref={box}>
      {lines.map((line, index) => (
        <div key={index}>{line}</div>
      ))}
    </div>
  );
}

// The dependency fix: confirm, follow its stages and output while it runs, show its result.
export function SafeFixDialog(props: SafeFixDialogProps) {
  const { confirmation, fix } = props;
  const {
    doctorFixOutput,
    doctorFixStatus,
    doctorFixRunning,
    doctorFixResult,
    doctorFixBatchResults,
    doctorFixElapsed,
    doctorFixStage,
    doctorFixStages,
  } = fix;
  const packageCells: [string, string][] = [
    ["Package", confirmation.packageName],
    ["Version", confirmation.candidateVersion],
  ];

  if (doctorFixRunning) {
    return (
      <>
        <ModalHeader
          title="Applying Safe Fix"
          line="Halbor Studio is updating this dependency and verifying the project."
          control={
            <span className="doctor-fix-working" role="status">
              <Spinner />
              Working
            </span>
          }
        />
        <InfoCells cells={packageCells} />
        <DescriptionBox text={confirmation.description} />
        <section className="doctor-fix-progress">
          <div className="doctor-fix-progress-heading">
            <span>Safe Fix Progress</span>
            <span className="doctor-fix-elapsed">{doctorFixElapsed}s</span>
          </div>
          <ol className="doctor-fix-stages">
            {doctorFixStages.map((name, index) => {
              const number = index + 1;
              const state =
                doctorFixStage > number
                  ? "completed"
                  : doctorFixStage === number
                    ? "active"
                    : "pending";
              return (
                <li key={name} className={`doctor-fix-stage ${state}`}>
                  <span className="doctor-fix-stage-indicator">
                    {state === "completed" ? "✓" : state === "active" ? <Spinner /> : number}
                  </span>
                  {name}
                </li>
              );
            })}
          </ol>
        </section>
        <div className="doctor-fix-status-line">
          <span className="doctor-fix-status-dot" aria-hidden="true" />
          <span>{doctorFixStatus || "Preparing safe fix..."}</span>
        </div>
        {doctorFixOutput.length > 0 ? (
          <LiveOutput lines={doctorFixOutput} />
        ) : (
          <div className="doctor-fix-waiting">
            <Spinner />
            Waiting for command output...
          </div>
        )}
        <ModalNote>
          Safe Fix is working in the background. Do not close Halbor Studio while verification is
          running.
        </ModalNote>
      </>
    );
  }

  if (doctorFixResult !== null) {
    const batch = doctorFixBatchResults.length > 0;
    const completed = doctorFixResult.type === "completed";
    let title;
    let line;
    if (batch) {
      title = completed ? "All Safe Fixes Completed" : "Safe Fixes Completed with Errors";
      line = "Halbor Studio processed the selected safe fixes.";
    } else {
      title = completed ? "Safe Fix Completed" : "Safe Fix Failed";
      line = `${confirmation.packageName} ${
        completed ? "was processed and verified." : "could not be applied successfully."
      }`;
    }
    return (
      <>
        <ModalHeader title={title} line={line} />
        {!batch && <InfoCells cells={packageCells} />}
        <div className={`doctor-fix-result ${doctorFixResult.type}`}>
          <DescriptionBox text={doctorFixResult.message} />
        </div>
        {batch && (
          <section className="doctor-fix-results">
            <h3>Safe Fix Results</h3>
            <ul>
              {doctorFixBatchResults.map((entry, index) => (
                <li key={index} className={entry.type}>
                  <div className="doctor-fix-results-row">
                    <strong>{entry.packageName}</strong>
                    <span>{entry.version}</span>
                    <span className="doctor-fix-results-outcome">
                      {entry.type === "completed" ? "✓ Completed" : "✕ Failed"}
                    </span>
                  </div>
                  {entry.type === "failed" && <p>{entry.message}</p>}
                </li>
              ))}
            </ul>
          </section>
        )}
        {doctorFixOutput.length > 0 ? (
          <LiveOutput lines={doctorFixOutput} />
        ) : (
          <p className="doctor-fix-no-output">No command output available.</p>
        )}
        <div className="doctor-confirm-actions">
          <button type="button" className="doctor-confirm-button primary" onClick={fix.closeFix}>
            Close
          </button>
        </div>
      </>
    );
  }

  const cancel = fix.closeFix;
  const applyFix = () => void fix.startSafeFix(confirmation);
  return (
    <>
      <ModalHeader
        title="Apply targeted dependency fix?"
        line="Halbor Studio will modify this project dependency."
        control={<CloseControl onClick={cancel} />}
      />
      <InfoCells cells={packageCells} />
      <DescriptionBox text={confirmation.description} />
      <ModalNote>
        Halbor Studio will update the dependency, run flutter pub get, and verify with flutter
        analyze.
      </ModalNote>
      <div className="doctor-confirm-actions">
        <button type="button" className="doctor-confirm-button" onClick={cancel}>
          Cancel
        </button>
        <button type="button" className="doctor-confirm-button primary" onClick={applyFix}>
          Apply Fix
        </button>
      </div>
    </>
  );
}
