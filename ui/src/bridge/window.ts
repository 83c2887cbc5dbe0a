import type { EventName } from "./events";
import { host } from "./host";
import type { CreateWindowCallbacks, Unlisten, WindowOptions } from "./host";
import { listen } from "./invoke";

// The window the page lives in.
export const appWindow = {
  minimize: () => host().window.minimize(),
  toggleMaximize: () => host().window.toggleMaximize(),
  close: () => host().window.close(),
  isMaximized: () => host().window.isMaximized(),
  isDecorated: () => host().window.isDecorated(),
  title: () => host().window.title(),
  onResized(handler: () => void): Promise<Unlisten> {
    const resized: EventName = "halbor://resized";
    return listen(resized, handler);
  },
};

// Opens a further window; "created" or "failed" arrive through the callbacks, and a window
// that cannot be created at all rejects the promise.
export function createWindow(
  label: string,
  options: WindowOptions,
  callbacks: CreateWindowCallbacks = {},
): Promise<void> {
  return host().createWindow(label, options, callbacks);
}

// The attribute that makes an element a handle for moving the window, and the same attribute
// marking an element inside the title bar that is no handle.
export const dragRegion = { "data-halbor-drag-region": "true" } as const;
export const notDragRegion = { "data-halbor-drag-region": "false" } as const;
