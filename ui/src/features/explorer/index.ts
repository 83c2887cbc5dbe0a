export type { FileTree as FileTreeState } from "./useFileTree";
export { useFileTree } from "./useFileTree";
export { FileTree } from "./FileTree";
export { ExplorerPanel } from "./ExplorerPanel";
