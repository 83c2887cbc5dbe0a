export type { RunDiagnosis } from "./useRunDiagnosis";
export { useRunDiagnosis } from "./useRunDiagnosis";
export { RunFailureDialog } from "./RunFailureDialog";
