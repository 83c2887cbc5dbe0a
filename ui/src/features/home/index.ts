export { CloneDialog } from "./CloneDialog";
export { HomePage } from "./HomePage";
