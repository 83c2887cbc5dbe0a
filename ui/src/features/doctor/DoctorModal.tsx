import { useRef } from "react";

import { useModalFocus } from "../dialog";

import { isGuidedFixType } from "./doctorFixes";
import { GuidedFixDialog } from "./GuidedFixDialog";
import { SafeFixDialog } from "./SafeFixDialog";
import type { DoctorFixActions, DoctorFixState } from "./useProjectDoctor";
import "./DoctorModal.css";

export interface DoctorModalProps {
  fix: DoctorFixState & DoctorFixActions;
  openProjectFileInEditor: (path: string) => unknown;
  // Asks the doctor again once the user has made a guided change.
  recheck: () => void;
}

// The proposed fix over the whole window: guided instructions or the safe dependency fix.
// A press on the overlay never closes it; Escape does what its Cancel or Close does, and
// nothing while a fix runs.
export function DoctorModal(props: DoctorModalProps) {
  const { fix, openProjectFileInEditor, recheck } = props;
  const { doctorFixConfirmation } = fix;
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, doctorFixConfirmation !== null, () => {
    if (!fix.doctorFixRunning) {
      fix.closeFix();
    }
  });
  if (doctorFixConfirmation === null) {
    return null;
  }
  const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();
  return (
    <div className="doctor-confirm-overlay" onMouseDown={stop} onPointerDown={stop} onClick={stop}>
      <div
        ref={box}
        className="doctor-confirm-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="doctor-confirm-title"
      >
        {isGuidedFixType(doctorFixConfirmation.fixType) ? (
          <GuidedFixDialog
            confirmation={doctorFixConfirmation}
            close={fix.closeFix}
            openProjectFileInEditor={openProjectFileInEditor}
            recheck={recheck}
          />
        ) : (
          <SafeFixDialog confirmation={doctorFixConfirmation} fix={fix} />
        )}
      </div>
    </div>
  );
}
