export type { RunDiagnosis } from "./useRunDiagnosis";
export { useRunDiagnosis } from "./useRunDiagnosis";
export type { ProjectDoctor } from "./useProjectDoctor";
export { useProjectDoctor } from "./useProjectDoctor";
export type { DoctorFixConfirmation, SafeDoctorFix } from "./doctorFixes";
export { RunFailureDialog } from "./RunFailureDialog";
export { DoctorModal } from "./DoctorModal";
