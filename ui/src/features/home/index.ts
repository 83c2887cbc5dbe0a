export type { CloneDialogState } from "./useCloneDialog";
export { missingCloneInput, useCloneDialog } from "./useCloneDialog";
export { CloneDialog } from "./CloneDialog";
export { HomePage } from "./HomePage";
