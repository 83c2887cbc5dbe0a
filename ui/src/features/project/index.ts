export type { ProjectOperations, ProjectState } from "./useProjectOpening";
export { openingSteps, useProjectOpening } from "./useProjectOpening";
