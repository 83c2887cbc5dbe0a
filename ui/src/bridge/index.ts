export type * from "./commands";
export type * from "./events";
export type {
  CreateWindowCallbacks,
  FileFilter,
  OpenDialogOptions,
  SaveDialogOptions,
  Unlisten,
  WindowOptions,
} from "./host";
export { dialog, opener } from "./dialog";
export { CommandError, invoke, isAbortError, listen, listenUntilStopped } from "./invoke";
export type { CallOptions } from "./invoke";
export { appWindow, createWindow, dragRegion, notDragRegion } from "./window";
