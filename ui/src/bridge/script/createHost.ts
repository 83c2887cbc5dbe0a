// The host's page API (window.__halbor) over its two transports: the window's message
// channel and the page scheme.
import type {
  CreateWindowCallbacks,
  HalborHost,
  HostEvent,
  Unlisten,
  WindowOptions,
} from "../host";

import { createOutputFlow, decodeBase64 } from "./terminalOutput";

export interface Transport {
  // This run's key; calls without it are dropped.
  key: string;
  // Where calls through the page scheme go: the command follows, URI-encoded.
  endpoint: string;
  // The window's message channel, answered with the reply; absent outside the host.
  post: ((message: string | string[]) => Promise<unknown>) | null;
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  setTimer(run: () => void, ms: number): void;
}

type Handler = (event: HostEvent) => unknown;
interface Listener {
  handler: Handler;
}

// Taken before the page's own code runs, so that code which replaces them never sees a call.
const { parse, stringify } = JSON;
const { isArray } = Array;
const { entries } = Object;

// An argument text at least this long travels beside the call's JSON as itself: escaping
// a 100 MB file's content into JSON and reading it back out costs seconds on either side.
export const ownTextLength = 64 * 1024;

// "KEY\nCOMMAND\nJSON", or for arguments with long texts "KEY\nCOMMAND\nNAMES\nJSON" and
// the texts, which the names (comma-separated) give in order.
function callMessage(key: string, command: string, args: unknown): string | string[] {
  const head = `${key}\n${command}\n`;
  if (typeof args !== "object" || args === null || isArray(args)) {
    return head + stringify(args === undefined ? {} : args);
  }
  const rest: Record<string, unknown> = {};
  const names: string[] = [];
  const texts: string[] = [];
  for (const [name, value] of entries(args)) {
    if (typeof value === "string" && value.length >= ownTextLength) {
      names.push(name);
      texts.push(value);
    } else {
      rest[name] = value;
    }
  }
  if (texts.length === 0) {
    return head + stringify(args);
  }
  return [`${head}${names.join(",")}\n${stringify(rest)}`, ...texts];
}

export function createHost(transport: Transport): HalborHost {
  const { key, post } = transport;
  const handlers = new Map<string, Set<Listener>>();

  // Calls travel over the message channel (see callMessage) and are answered with "o" (or
  // "e" for an error) and the answer's JSON, or with a string answer in an array of one; a
  // call whose arguments are bytes goes through the page scheme.
  async function invoke(command: string, args?: unknown): Promise<unknown> {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const json = () => stringify(args === undefined ? {} : args);
    if (post && !bytes) {
      const reply = await post(callMessage(key, command, args));
      if (isArray(reply)) {
        return reply[0] as unknown;
      }
      const answer = String(reply);
      const value: unknown = parse(answer.slice(1));
      if (answer[0] === "o") {
        return value;
      }
      throw value;
    }
    const response = await transport.fetch(transport.endpoint + encodeURIComponent(command), {
      method: "POST",
      headers: {
        "Content-Type": bytes ? "application/octet-stream" : "application/json",
        "X-Halbor-Key": key,
      },
      body: bytes ? (args as BodyInit) : json(),
    });
    const value: unknown = parse(await response.text());
    if (response.headers.get("X-Halbor-Status") === "ok") {
      return value;
    }
    throw value;
  }

  // Hands the event to each of `listeners`, a failing one keeping no other from it; gives the
  // promises of those that take it in later.
  function callListeners(event: string, listeners: Listener[], payload: unknown) {
    const held: PromiseLike<unknown>[] = [];
    for (const listener of listeners) {
      try {
        const result = listener.handler({ event, payload });
        if (isPromiseLike(result)) {
          held.push(result);
        }
      } catch (error) {
        console.error(`listener of ${event} failed:`, error);
      }
    }
    return held;
  }

  function emit(event: string, payload: unknown) {
    const listeners = handlers.get(event);
    if (listeners) {
      callListeners(event, [...listeners], payload);
    }
  }

  const output = createOutputFlow({
    acknowledge: (terminalId, bytes) => {
      invoke("plugin:event|acknowledge", { terminalId, bytes }).catch(() => {});
    },
    setTimer: transport.setTimer,
  });
  const encoder = new TextEncoder();

  // A terminal's output reaches the listeners as {terminal_id, data: Uint8Array}.
  function handOutOutput(event: string, terminalId: string, bytes: Uint8Array) {
    const current = [...(handlers.get(event) ?? [])];
    output.handOut(terminalId, bytes, (data) =>
      callListeners(event, current, { terminal_id: terminalId, data }),
    );
  }

  async function listen(event: string, handler: Handler): Promise<Unlisten> {
    let listeners = handlers.get(event);
    const first = !listeners;
    if (!listeners) {
      listeners = new Set();
      handlers.set(event, listeners);
    }
    const own = listeners;
    const listener = { handler };
    own.add(listener);
    if (first) {
      try {
        await invoke("plugin:event|listen", { event });
      } catch (error) {
        handlers.delete(event);
        throw error;
      }
    }
    return () => {
      if (!own.delete(listener) || own.size > 0) {
        return;
      }
      if (handlers.get(event) !== own) {
        return;
      }
      handlers.delete(event);
      invoke("plugin:event|unlisten", { event }).catch(() => {});
    };
  }

  // Reports "created" or "failed" for a further window through the two notifications of the
  // host; a window that cannot be created at all rejects the returned promise.
  async function createWindow(
    label: string,
    options: WindowOptions,
    callbacks: CreateWindowCallbacks = {},
  ): Promise<void> {
    const stops: Unlisten[] = [];
    const stopAll = () => stops.forEach((stop) => stop());
    stops.push(
      await listen("halbor://window-created", ({ payload }) => {
        if ((payload as { label: string }).label !== label) {
          return;
        }
        stopAll();
        callbacks.onCreated?.();
      }),
      await listen("halbor://window-create-failed", ({ payload }) => {
        const failed = payload as { label: string; error: unknown };
        if (failed.label !== label) {
          return;
        }
        stopAll();
        callbacks.onFailed?.(failed.error);
      }),
    );
    try {
      await invoke("plugin:webview|create_webview_window", { label, options });
    } catch (error) {
      stopAll();
      throw error;
    }
  }

  const windowOperation =
    <T>(operation: string) =>
    () =>
      invoke(`plugin:window|${operation}`) as Promise<T>;

  return Object.freeze({
    invoke,
    listen,
    emit,
    emitOutput: (event: string, terminalId: string, base64: string) =>
      handOutOutput(event, terminalId, decodeBase64(base64)),
    emitOutputText: (event: string, terminalId: string, text: string) =>
      handOutOutput(event, terminalId, encoder.encode(text)),
    createWindow,
    window: Object.freeze({
      minimize: windowOperation<null>("minimize"),
      toggleMaximize: windowOperation<null>("toggle_maximize"),
      close: windowOperation<null>("close"),
      isMaximized: windowOperation<boolean>("is_maximized"),
      isDecorated: windowOperation<boolean>("is_decorated"),
      title: windowOperation<string>("title"),
      startDragging: windowOperation<null>("start_dragging"),
      internalToggleMaximize: windowOperation<null>("internal_toggle_maximize"),
    }),
    dialog: Object.freeze({
      message: (message: string, options = {}) =>
        invoke("plugin:dialog|message", { ...options, message }) as Promise<null>,
      confirm: (message: string, options = {}) =>
        invoke("plugin:dialog|confirm", { ...options, message }) as Promise<boolean>,
      open: (options = {}) =>
        invoke("plugin:dialog|open", options) as Promise<string | string[] | null>,
      save: (options = {}) => invoke("plugin:dialog|save", options) as Promise<string | null>,
    }),
    opener: Object.freeze({
      openUrl: (url: string) => invoke("plugin:opener|open_url", { url }) as Promise<null>,
    }),
  });
}

function isPromiseLike(value: unknown): value is PromiseLike<unknown> {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as { then?: unknown }).then === "function"
  );
}
