import { isGuidedFixType } from "./doctorFixes";
import { GuidedFixDialog } from "./GuidedFixDialog";
import { SafeFixDialog } from "./SafeFixDialog";
import type { DoctorFixState, ProjectDoctor } from "./useProjectDoctor";
import "./DoctorModal.css";

export interface DoctorModalProps extends DoctorFixState {
  applySafeFix: ProjectDoctor["applySafeFix"];
  openProjectFileInEditor: (path: string) => unknown;
  analyzeProjectDoctor: () => Promise<void>;
}

// The proposed fix over the whole window: guided instructions or the safe dependency fix.
// Neither a press on the overlay nor a key closes it; only its own buttons do.
export function DoctorModal(props: DoctorModalProps) {
  const { doctorFixConfirmation, openProjectFileInEditor, analyzeProjectDoctor, ...rest } = props;
  if (doctorFixConfirmation === null) {
    return null;
  }
  const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();
  return (
    <div className="doctor-confirm-overlay" onMouseDown={stop} onPointerDown={stop} onClick={stop}>
      <div
        className="doctor-confirm-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="doctor-confirm-title"
      >
        {isGuidedFixType(doctorFixConfirmation.fixType) ? (
          <GuidedFixDialog
            doctorFixConfirmation={doctorFixConfirmation}
            setDoctorFixConfirmation={props.setDoctorFixConfirmation}
            openProjectFileInEditor={openProjectFileInEditor}
            analyzeProjectDoctor={analyzeProjectDoctor}
          />
        ) : (
          <SafeFixDialog doctorFixConfirmation={doctorFixConfirmation} {...rest} />
        )}
      </div>
    </div>
  );
}
