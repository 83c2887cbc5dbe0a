export { openNewWindow } from "./openNewWindow";
export type { ProjectOperations, ProjectState } from "./useProjectOpening";
export { openingSteps, useProjectOpening } from "./useProjectOpening";
