export type { GitFileCommand, GitRemoteCommand, SourceControl } from "./useSourceControl";
export { useSourceControl } from "./useSourceControl";
export { GitPanel } from "./GitPanel";
