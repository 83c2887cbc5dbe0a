// The host's page API (window.__halbor), which its page script (script/) implements. Only
// this folder knows it exists.

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

export interface WindowOptions {
  title?: string;
  width?: number;
  height?: number;
  decorations?: boolean;
  resizable?: boolean;
  center?: boolean;
  url?: string;
}

export interface CreateWindowCallbacks {
  onCreated?: () => void;
  onFailed?: (error: unknown) => void;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface HostCallOptions {
  // For an answer that is a large array: its elements in batches, in order, as they arrive
  // (a small answer comes whole, through the call's promise only).
  onItems?: (items: unknown[]) => void;
  // Once aborted, no further batch is read or handed out.
  signal?: AbortSignal;
}

export interface HalborHost {
  invoke(command: string, args?: unknown, options?: HostCallOptions): Promise<unknown>;
  // A handler may return a promise: a terminal's output counts as taken in once it settles.
  listen(event: string, handler: (event: HostEvent) => unknown): Promise<Unlisten>;
  createWindow(
    label: string,
    options: WindowOptions,
    callbacks?: CreateWindowCallbacks,
  ): Promise<void>;
  // Called by the host, never by the page: one event for its listeners, and a terminal's
  // output as base64 of its bytes or as the text itself when the bytes are UTF-8.
  emit(event: string, payload: unknown): void;
  emitOutput(event: string, terminalId: string, base64: string): void;
  emitOutputText(event: string, terminalId: string, text: string): void;
  window: {
    minimize(): Promise<null>;
    toggleMaximize(): Promise<null>;
    close(): Promise<null>;
    isMaximized(): Promise<boolean>;
    isDecorated(): Promise<boolean>;
    title(): Promise<string>;
    startDragging(): Promise<null>;
    // The drag region's double press.
    internalToggleMaximize(): Promise<null>;
  };
  dialog: {
    message(message: string, options?: { title?: string; kind?: string }): Promise<null>;
    confirm(message: string, options?: { title?: string }): Promise<boolean>;
    open(options?: OpenDialogOptions): Promise<string | string[] | null>;
    save(options?: SaveDialogOptions): Promise<string | null>;
  };
  opener: {
    openUrl(url: string): Promise<null>;
  };
}

declare global {
  interface Window {
    __halbor?: HalborHost;
  }
}

export function host(): HalborHost {
  const api = window.__halbor;
  if (!api) {
    throw new Error("The Halbor Studio host is not available: open the page in the workbench.");
  }
  return api;
}
