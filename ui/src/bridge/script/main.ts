// The page side of the host, injected before the page's own code in every page of the page
// scheme (built on its own into the host's page script). The host puts this run's key in
// place when it starts; calls without it are dropped.
import { createHost } from "./createHost";

interface MessageChannel {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageChannel | undefined> };
  }
}

function install() {
  if (window.__halbor) {
    return;
  }
  // Taken before the page's own code runs, so that code which replaces them never sees the key.
  const channel = window.webkit?.messageHandlers?.halborIpc;
  const host = createHost({
    key: "@RUN_KEY@",
    endpoint: `${location.protocol}//${location.host}/__ipc/`,
    heldAnswers: `${location.protocol}//${location.host}/__answer/`,
    post: channel ? channel.postMessage.bind(channel) : null,
    fetch: window.fetch.bind(window),
    setTimer: (run, ms) => {
      setTimeout(run, ms);
    },
  });
  Object.defineProperty(window, "__halbor", {
    value: host,
    configurable: false,
    enumerable: false,
    writable: false,
  });

  // The title bar: a press on an element marked data-halbor-drag-region moves the window, a
  // double press toggles maximize. Children of the region (buttons) are not handles.
  document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (!(target instanceof Element) || event.button !== 0) {
      return;
    }
    const region = target.getAttribute("data-halbor-drag-region");
    if (region === null || region === "false") {
      return;
    }
    event.preventDefault();
    if (event.detail === 2) {
      host.window.internalToggleMaximize().catch(() => {});
    } else if (event.detail === 1) {
      host.window.startDragging().catch(() => {});
    }
  });
}

install();
