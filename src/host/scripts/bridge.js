// The page side of the host: calls, events and the framework operations. Runs before the
// page's own code in every page of the page scheme. The host puts this run's key in place
// when it starts; calls without it are dropped.
(() => {
  "use strict";
  if (window.__halbor) return;
  const key = "@RUN_KEY@";
  const endpoint = `${location.protocol}//${location.host}/__ipc/`;
  const handlers = new Map();
  // Taken before the page's own code runs, so that code which replaces them never sees the key.
  const channel = window.webkit?.messageHandlers?.halborIpc;
  const post = channel ? channel.postMessage.bind(channel) : null;
  const send = window.fetch.bind(window);
  const { parse, stringify } = JSON;

  // Calls travel over the window's message channel as "KEY\nCOMMAND\nJSON" and are answered
  // with "o" (or "e" for an error) and the answer's JSON; a call whose arguments are bytes
  // goes through the page scheme.
  async function invoke(command, args) {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    if (post && !bytes) {
      const answer = await post(`${key}\n${command}\n${stringify(args === undefined ? {} : args)}`);
      const value = parse(answer.slice(1));
      if (answer[0] === "o") return value;
      throw value;
    }
    const response = await send(endpoint + encodeURIComponent(command), {
      method: "POST",
      headers: {
        "Content-Type": bytes ? "application/octet-stream" : "application/json",
        "X-Halbor-Key": key,
      },
      body: bytes ? args : stringify(args === undefined ? {} : args),
    });
    const value = parse(await response.text());
    if (response.headers.get("X-Halbor-Status") === "ok") return value;
    throw value;
  }

  // Hands the event to each of `listeners`, a failing one keeping no other from it; returns
  // the promises of those that take it in later.
  function callListeners(event, listeners, payload) {
    const held = [];
    for (const listener of listeners) {
      try {
        const result = listener.handler({ event, payload });
        if (result && typeof result.then === "function") held.push(result);
      } catch (error) {
        console.error(`listener of ${event} failed:`, error);
      }
    }
    return held;
  }

  function emit(event, payload) {
    const listeners = handlers.get(event);
    if (listeners) callListeners(event, [...listeners], payload);
  }

  // A terminal's output arrives as its text or as base64 of its bytes and reaches the
  // listeners as {terminal_id, data: Uint8Array}, in steps of at most acknowledgeStep bytes. A
  // listener may return a promise that settles once it has taken the bytes in; a step is
  // acknowledged to the host once every such promise has settled, so that a terminal flooding
  // faster than the page can write waits in the back end rather than piling up here, and goes
  // on as soon as the page has written enough.
  const decodeBase64 =
    typeof Uint8Array.fromBase64 === "function"
      ? (text) => Uint8Array.fromBase64(text)
      : (text) => {
          const binary = atob(text);
          const bytes = new Uint8Array(binary.length);
          for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
          return bytes;
        };
  // Acknowledgements go in steps of this many bytes, fine enough for the host to learn the
  // page's pace; a remainder below a step goes once the terminal has been quiet for
  // remainderDelay, so the host sees the window caught up and forgets the pace of output
  // that has ended.
  const acknowledgeStep = 64 * 1024;
  const remainderDelay = 250;
  const taken = new Map();
  const remainders = new Map();

  function sendAcknowledgement(terminalId, bytes) {
    invoke("plugin:event|acknowledge", { terminalId, bytes }).catch(() => {});
  }

  function acknowledge(terminalId, bytes) {
    const total = (taken.get(terminalId) ?? 0) + bytes;
    if (total >= acknowledgeStep) {
      taken.delete(terminalId);
      sendAcknowledgement(terminalId, total);
      return;
    }
    taken.set(terminalId, total);
    if (remainders.has(terminalId)) return;
    remainders.set(
      terminalId,
      setTimeout(() => {
        remainders.delete(terminalId);
        const rest = taken.get(terminalId) ?? 0;
        taken.delete(terminalId);
        if (rest > 0) sendAcknowledgement(terminalId, rest);
      }, remainderDelay),
    );
  }

  const encoder = new TextEncoder();

  // Output that is text arrives as the text itself, else as base64 of its bytes.
  function emitOutputText(event, terminalId, text) {
    handOutOutput(event, terminalId, encoder.encode(text));
  }

  function emitOutput(event, terminalId, base64) {
    handOutOutput(event, terminalId, decodeBase64(base64));
  }

  function handOutOutput(event, terminalId, bytes) {
    const listeners = handlers.get(event);
    const current = listeners ? [...listeners] : [];
    let at = 0;
    do {
      const data = bytes.subarray(at, at + acknowledgeStep);
      at += acknowledgeStep;
      const held = callListeners(event, current, { terminal_id: terminalId, data });
      if (held.length === 0) {
        acknowledge(terminalId, data.length);
      } else {
        Promise.allSettled(held).then(() => acknowledge(terminalId, data.length));
      }
    } while (at < bytes.length);
  }

  async function listen(event, handler) {
    let listeners = handlers.get(event);
    const first = !listeners;
    if (first) {
      listeners = new Set();
      handlers.set(event, listeners);
    }
    const listener = { handler };
    listeners.add(listener);
    if (first) {
      try {
        await invoke("plugin:event|listen", { event });
      } catch (error) {
        handlers.delete(event);
        throw error;
      }
    }
    return () => {
      if (!listeners.delete(listener) || listeners.size > 0) return;
      if (handlers.get(event) !== listeners) return;
      handlers.delete(event);
      invoke("plugin:event|unlisten", { event }).catch(() => {});
    };
  }

  // Reports "created" or "failed" for a further window through the two notifications of
  // the host; a window that cannot be created at all rejects the returned promise.
  async function createWindow(label, options, callbacks = {}) {
    const stops = [];
    const stopAll = () => stops.forEach((stop) => stop());
    stops.push(
      await listen("halbor://window-created", ({ payload }) => {
        if (payload.label !== label) return;
        stopAll();
        callbacks.onCreated?.();
      }),
      await listen("halbor://window-create-failed", ({ payload }) => {
        if (payload.label !== label) return;
        stopAll();
        callbacks.onFailed?.(payload.error);
      }),
    );
    try {
      await invoke("plugin:webview|create_webview_window", { label, options });
    } catch (error) {
      stopAll();
      throw error;
    }
  }

  const windowOperation = (operation) => () => invoke(`plugin:window|${operation}`);

  Object.defineProperty(window, "__halbor", {
    value: Object.freeze({
      invoke,
      listen,
      emit,
      emitOutput,
      emitOutputText,
      createWindow,
      window: Object.freeze({
        minimize: windowOperation("minimize"),
        toggleMaximize: windowOperation("toggle_maximize"),
        close: windowOperation("close"),
        isMaximized: windowOperation("is_maximized"),
        isDecorated: windowOperation("is_decorated"),
        title: windowOperation("title"),
        startDragging: windowOperation("start_dragging"),
        internalToggleMaximize: windowOperation("internal_toggle_maximize"),
      }),
      dialog: Object.freeze({
        message: (message, options = {}) => invoke("plugin:dialog|message", { ...options, message }),
        confirm: (message, options = {}) => invoke("plugin:dialog|confirm", { ...options, message }),
        open: (options = {}) => invoke("plugin:dialog|open", options),
        save: (options = {}) => invoke("plugin:dialog|save", options),
      }),
      opener: Object.freeze({
        openUrl: (url) => invoke("plugin:opener|open_url", { url }),
      }),
    }),
    configurable: false,
    enumerable: false,
    writable: false,
  });

  // The title bar: a press on an element marked data-halbor-drag-region moves the window,
  // a double press toggles maximize. Children of the region (buttons) are not handles.
  document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (!(target instanceof Element) || event.button !== 0) return;
    const region = target.getAttribute("data-halbor-drag-region");
    if (region === null || region === "false") return;
    event.preventDefault();
    if (event.detail === 2) {
      invoke("plugin:window|internal_toggle_maximize").catch(() => {});
    } else if (event.detail === 1) {
      invoke("plugin:window|start_dragging").catch(() => {});
    }
  });
})();
