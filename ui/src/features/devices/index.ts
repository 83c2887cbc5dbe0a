export type { BuildMode, Builds, BuildTarget } from "./useBuilds";
export { useBuilds } from "./useBuilds";
export { BuildsPanel } from "./BuildsPanel";
export { DevicesPanel } from "./DevicesPanel";
