// A stand-in for the host's page API: records every call, lets a test answer it, and pushes
// events to the page's listeners.
import type { HalborHost, HostCallOptions, HostEvent } from "../bridge/host";

export interface RecordedCall {
  command: string;
  args: unknown;
}

// Given the call's options too, so that an answer can hand out its items in batches first.
type Answerer = (command: string, args: unknown, options: HostCallOptions) => unknown;

export interface FakeHost {
  calls: RecordedCall[];
  // Answers calls of `command` with the value (or rejects when it is an Error's text).
  answer(command: string, answerer: Answerer): void;
  // Gives what the listeners returned (a terminal view's promise of its write).
  emit(event: string, payload: unknown): unknown[];
  listenerCount(event: string): number;
}

export function installFakeHost(): FakeHost {
  const calls: RecordedCall[] = [];
  const answerers = new Map<string, Answerer>();
  const listeners = new Map<string, Set<(event: HostEvent) => unknown>>();

  const invoke = (command: string, args?: unknown, options: HostCallOptions = {}) => {
    calls.push({ command, args });
    const answerer = answerers.get(command);
    try {
      return Promise.resolve(answerer ? answerer(command, args, options) : null);
    } catch (error) {
      return Promise.reject(error instanceof Error ? error.message : error);
    }
  };
  const operation =
    (command: string) =>
    (...args: unknown[]) =>
      invoke(command, args[0]);

  const api = {
    invoke,
    listen: (event: string, handler: (event: HostEvent) => unknown) => {
      let set = listeners.get(event);
      if (!set) {
        set = new Set();
        listeners.set(event, set);
      }
      set.add(handler);
      return Promise.resolve(() => {
        set.delete(handler);
      });
    },
    createWindow: (label: string, options: unknown) =>
      invoke("plugin:webview|create_webview_window", { label, options }).then(() => undefined),
    window: {
      minimize: operation("plugin:window|minimize"),
      toggleMaximize: operation("plugin:window|toggle_maximize"),
      close: operation("plugin:window|close"),
      isMaximized: operation("plugin:window|is_maximized"),
      isDecorated: operation("plugin:window|is_decorated"),
      title: operation("plugin:window|title"),
      startDragging: operation("plugin:window|start_dragging"),
    },
    dialog: {
      message: (message: string) => invoke("plugin:dialog|message", { message }),
      confirm: (message: string) => invoke("plugin:dialog|confirm", { message }),
      open: operation("plugin:dialog|open"),
      save: operation("plugin:dialog|save"),
    },
    opener: { openUrl: (url: string) => invoke("plugin:opener|open_url", { url }) },
  } as unknown as HalborHost;
  window.__halbor = api;

  return {
    calls,
    answer: (command, answerer) => answerers.set(command, answerer),
    emit: (event, payload) =>
      [...(listeners.get(event) ?? [])].map((handler) => handler({ event, payload })),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

export function removeFakeHost() {
  delete window.__halbor;
}
