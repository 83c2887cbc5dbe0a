import { FitAddon } from "@xterm/addon-fit";
import { WebLinksAddon } from "@xterm/addon-web-links";
import { Terminal } from "@xterm/xterm";
import type { IDisposable } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";

import type { TerminalPalette } from "./terminalTheme";

// xterm.js parses each piece handed to write() in one go and yields to the page only between
// pieces, so large output goes in pieces of this size to keep the page responsive.
const writePiece = 32 * 1024;

export interface TerminalSize {
  rows: number;
  cols: number;
}

// The one owner of an xterm.js instance and its add-ons; everything it creates goes into one
// store and is released by dispose().
export interface TerminalAdapter {
  readonly size: TerminalSize;
  // Settles once the emulator has processed the data.
  write(data: string | Uint8Array): Promise<void>;
  onData(handler: (data: string) => void): void;
  onResize(handler: (size: TerminalSize) => void): void;
  // Fits the emulator to its container while the container is displayed.
  fit(): void;
  // Fits again on every size change of the container.
  observeSize(): void;
  setPalette(palette: TerminalPalette): void;
  focus(): void;
  clear(): void;
  dispose(): void;
}

export interface TerminalAdapterOptions {
  palette: TerminalPalette;
  openLink: (uri: string) => void;
}

export function createTerminalAdapter(
  container: HTMLElement,
  { palette, openLink }: TerminalAdapterOptions,
): TerminalAdapter {
  const store: IDisposable[] = [];
  const terminal = new Terminal({
    fontFamily: "'Cascadia Code', 'Cascadia Mono', Consolas, monospace",
    fontSize: 12,
    lineHeight: 1.2,
    cursorStyle: "block",
    cursorBlink: true,
    scrollback: 5000,
    allowProposedApi: true,
    theme: palette,
  });
  store.push(terminal);
  const fitAddon = new FitAddon();
  terminal.loadAddon(fitAddon);
  terminal.loadAddon(new WebLinksAddon((_event, uri) => openLink(uri)));
  terminal.open(container);

  const fit = () => {
    if (!container.isConnected || container.getClientRects().length === 0) {
      return;
    }
    try {
      fitAddon.fit();
    } catch {
      // A container without a measurable size keeps the last fit.
    }
  };

  return {
    get size() {
      return { rows: terminal.rows, cols: terminal.cols };
    },
    write: (data) =>
      new Promise((resolve) => {
        if (typeof data === "string" || data.length <= writePiece) {
          terminal.write(data, resolve);
          return;
        }
        for (let at = 0; at < data.length; at += writePiece) {
          const piece = data.subarray(at, at + writePiece);
          terminal.write(piece, at + writePiece >= data.length ? resolve : undefined);
        }
      }),
    onData: (handler) => {
      store.push(terminal.onData(handler));
    },
    onResize: (handler) => {
      store.push(terminal.onResize(({ rows, cols }) => handler({ rows, cols })));
    },
    fit,
    observeSize: () => {
      const observer = new ResizeObserver(() => fit());
      observer.observe(container);
      store.push({ dispose: () => observer.disconnect() });
    },
    setPalette: (next) => {
      terminal.options.theme = next;
      terminal.refresh(0, terminal.rows - 1);
    },
    focus: () => terminal.focus(),
    clear: () => terminal.clear(),
    dispose: () => {
      // Observers and subscriptions first, the emulator (and with it its add-ons) last.
      for (const disposable of store.splice(0).reverse()) {
        disposable.dispose();
      }
    },
  };
}
