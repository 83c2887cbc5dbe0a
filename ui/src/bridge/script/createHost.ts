// The host's page API (window.__halbor) over its two transports: the window's message
// channel and the page scheme.
import type {
  CreateWindowCallbacks,
  HalborHost,
  HostCallOptions,
  HostEvent,
  Unlisten,
  WindowOptions,
} from "../host";

import {
  beforeFailure,
  encodeText,
  pairSafeEnd,
  pausesForPage,
  readArrayInParts,
  readText,
} from "./largeText";
import { createOutputFlow, decodeBase64 } from "./terminalOutput";

export interface Transport {
  // This run's key; calls without it are dropped.
  key: string;
  // Where calls through the page scheme go: the command follows, URI-encoded.
  endpoint: string;
  // Where a large answer of the message channel is taken: its ticket follows.
  heldAnswers: string;
  // The window's message channel, answered with the reply; absent outside the host.
  post: Post | null;
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  setTimer(run: () => void, ms: number): void;
}

type Post = (message: string | string[]) => Promise<unknown>;

// The message that takes the next part of a long text answer held by the host.
const answerPartCall = "__answer_part";
// The message that sends a part of a long argument text ahead of its call.
const textPartCall = "__text_part";
// An argument text longer than this goes ahead of its call in parts of this many UTF-16 units,
// each a message of its own: one message of 100 MB held the page 1.2 s while the engine made
// it, and the host's window 0.7 s while it took the text out.
const textPartLength = 4 * 1024 * 1024;
// What a call fails with when the host drops its message unanswered.
const noAnswer = "Internal error: the call got no answer";

type Handler = (event: HostEvent) => unknown;
interface Listener {
  handler: Handler;
}

// Taken before the page's own code runs, so that code which replaces them never sees a call.
const { parse, stringify } = JSON;
const { isArray } = Array;
const { entries } = Object;

// An argument text at least this long travels beside the call's JSON as itself, as the body
// of a call through the page scheme: escaping a 100 MB file's content into JSON and reading it
// back out costs seconds on either side, and the message channel carries it at a few MB/s.
export const ownTextLength = 64 * 1024;

interface CallWithTexts {
  // The JSON of the other arguments.
  json: string;
  names: string[];
  texts: string[];
}

// The call's long texts apart from its other arguments, or null when it has none.
function withOwnTexts(args: unknown): CallWithTexts | null {
  if (typeof args !== "object" || args === null || isArray(args)) {
    return null;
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
  return texts.length === 0 ? null : { json: stringify(rest), names, texts };
}

export function createHost(transport: Transport): HalborHost {
  const { key, post } = transport;
  const handlers = new Map<string, Set<Listener>>();

  const encoder = new TextEncoder();
  const pause = pausesForPage(transport.setTimer);

  // A call through the page scheme is answered with its body: the text itself when the host
  // says so, else the answer's JSON, with the status in a header; an answer written while it
  // is made ("stream") may still end in a failure. A successful array answer is handed to
  // `onItems` in batches as it arrives, when asked.
  async function answerOf(response: Response, options: HostCallOptions = {}): Promise<unknown> {
    const status = response.headers.get("X-Halbor-Status");
    const kind = response.headers.get("X-Halbor-Answer");
    const { onItems, signal } = options;
    if (status === "ok" && onItems && kind !== "text") {
      return readArrayInParts(response, pause, onItems, signal);
    }
    const text = await readText(response, pause);
    if (!status) {
      throw text || response.statusText || "The call was refused";
    }
    const value: unknown =
      kind === "text" ? text : parse(kind === "stream" ? beforeFailure(text) : text);
    if (status === "ok") {
      return value;
    }
    throw value;
  }

  // The body holds the UTF-8 of the other arguments' JSON, then of each text; the layout
  // header gives their sizes, the last text running to the end.
  async function callWithTexts(command: string, call: CallWithTexts): Promise<unknown> {
    const parts: Uint8Array[] = [encoder.encode(call.json)];
    for (const text of call.texts) {
      parts.push(await encodeText(text, pause));
    }
    const layout = [
      String(parts[0].length),
      ...call.names.map((name, index) =>
        index === call.names.length - 1
          ? encodeURIComponent(name)
          : `${encodeURIComponent(name)}:${parts[index + 1].length}`,
      ),
    ].join(",");
    const body = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
    let at = 0;
    for (const part of parts) {
      body.set(part, at);
      at += part.length;
    }
    parts.length = 0;
    return answerOf(
      await transport.fetch(transport.endpoint + encodeURIComponent(command), {
        method: "POST",
        headers: {
          "Content-Type": "application/octet-stream",
          "X-Halbor-Key": key,
          "X-Halbor-Texts": layout,
        },
        body,
      }),
    );
  }

  // The text of the host's reply to `message` (its error message); "" for a reply it dropped
  // unanswered, the only kind that resolves.
  function replyTo(post: Post, message: string | string[]): Promise<string> {
    return post(message).then(
      () => "",
      (error: unknown) => (error instanceof Error ? error.message : String(error)),
    );
  }

  // A long text answer, taken a part at a time: each part is a reply of its own, so that
  // neither the host's window nor the page is held while one reply of 100 MB is made and read.
  // The parts are joined as the engine joins strings, lazily: a slice within one part copies
  // nothing, where joining them at once would copy the whole text in one step. The next part
  // is asked for before this one is in, so that the host makes it while the page takes this one
  // in (the host answers in order); the one asked for past the last is refused, and let be.
  async function textInParts(post: Post, ticket: string): Promise<string> {
    const ask = () => replyTo(post, `${key}\n${answerPartCall}\n${ticket}`);
    let coming = ask();
    let text = "";
    for (;;) {
      const next = ask();
      const part = await coming;
      if (part[0] !== "m" && part[0] !== "t") {
        throw part || noAnswer;
      }
      text += part.slice(1);
      if (part[0] === "t") {
        return text;
      }
      coming = next;
    }
  }

  // Sends `text` to the host in parts and gives the id the call names it by. Once the first
  // part has its id, each part is sent before the one before it is answered, so that the page
  // makes the next message while the host takes in the last (the host takes them in order).
  async function sendInParts(post: Post, text: string): Promise<string> {
    const send = (id: string, from: number, to: number) =>
      replyTo(post, [`${key}\n${textPartCall}\n${id}`, text.slice(from, to)]).then((answer) => {
        if (answer[0] !== "t") {
          throw answer || noAnswer;
        }
        return answer.slice(1);
      });
    let to = pairSafeEnd(text, 0, textPartLength);
    const id = await send("", 0, to);
    let answered: Promise<string> | null = null;
    for (let from = to; from < text.length; from = to) {
      to = pairSafeEnd(text, from, textPartLength);
      const sent = send(id, from, to);
      // Its failure is taken when it is awaited; it is not left unhandled meanwhile.
      sent.catch(() => undefined);
      await answered;
      answered = sent;
    }
    await answered;
    return id;
  }

  // Calls travel over the message channel as "KEY\nCOMMAND\nJSON", or with long texts as
  // ["KEY\nCOMMAND\nNAMES\nJSON", ...texts] with the texts' names comma-separated in order
  // (the engine hands a string over faster than the page makes a body of it; a very long one
  // goes ahead in parts and is named "NAME@ID" with nothing in its place), and are answered
  // with "o" (or "e" for an error) and the answer's JSON, "t" and a string answer itself, or for
  // a large answer with "p", its kind and the ticket to take it with through the page scheme.
  // The answer comes as the reply's error message, the one text the host can answer with
  // without making a value of the engine. A call with bytes among its arguments goes through
  // the page scheme.
  async function invoke(
    command: string,
    args?: unknown,
    options: HostCallOptions = {},
  ): Promise<unknown> {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const json = () => stringify(args === undefined ? {} : args);
    const texts = bytes ? null : withOwnTexts(args);
    if (texts && !post) {
      return callWithTexts(command, texts);
    }
    if (post && !bytes) {
      if (texts) {
        for (let index = 0; index < texts.texts.length; index += 1) {
          if (texts.texts[index].length > textPartLength) {
            texts.names[index] += `@${await sendInParts(post, texts.texts[index])}`;
            texts.texts[index] = "";
          }
        }
      }
      const answer =
        (await replyTo(
          post,
          texts
            ? [`${key}\n${command}\n${texts.names.join(",")}\n${texts.json}`, ...texts.texts]
            : `${key}\n${command}\n${json()}`,
        )) || `e${stringify(noAnswer)}`;
      if (answer[0] === "t") {
        return answer.slice(1);
      }
      if (answer.startsWith("pc")) {
        return textInParts(post, answer.slice(2));
      }
      if (answer[0] === "p") {
        return answerOf(
          await transport.fetch(transport.heldAnswers + answer.slice(2), {
            method: "GET",
            headers: { "X-Halbor-Key": key },
          }),
          options,
        );
      }
      if (answer[0] !== "o" && answer[0] !== "e") {
        // The host refused the call.
        throw answer;
      }
      const value: unknown = parse(answer.slice(1));
      if (answer[0] === "o") {
        return value;
      }
      throw value;
    }
    return answerOf(
      await transport.fetch(transport.endpoint + encodeURIComponent(command), {
        method: "POST",
        headers: {
          "Content-Type": bytes ? "application/octet-stream" : "application/json",
          "X-Halbor-Key": key,
        },
        body: bytes ? (args as BodyInit) : json(),
      }),
    );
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
