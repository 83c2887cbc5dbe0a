export type { FileTree as FileTreeState } from "./useFileTree";
export { useFileTree } from "./useFileTree";
export { ExplorerPanel } from "./ExplorerPanel";
