// A stand-in for xterm.js and its add-ons (installed for every test by setup.ts): records what
// the terminal views do to their emulators.
import { vi } from "vitest";

export class FakeTerminal {
  static instances: FakeTerminal[] = [];
  rows = 24;
  cols = 80;
  written: (string | Uint8Array)[] = [];
  disposed = false;
  addons: { dispose(): void }[] = [];
  options: Record<string, unknown>;
  refreshed: [number, number][] = [];
  cleared = 0;
  dataHandlers = new Set<(data: string) => void>();
  resizeHandlers = new Set<(size: { rows: number; cols: number }) => void>();
  constructor(options: Record<string, unknown>) {
    this.options = { ...options };
    FakeTerminal.instances.push(this);
  }
  loadAddon(addon: { activate(terminal: FakeTerminal): void; dispose(): void }) {
    addon.activate(this);
    this.addons.push(addon);
  }
  open() {}
  // Write callbacks not yet called: the emulator has taken the data in once they run.
  pendingWrites: (() => void)[] = [];
  write(data: string | Uint8Array, callback?: () => void) {
    this.written.push(data);
    if (callback) {
      this.pendingWrites.push(callback);
    }
  }
  finishWrites() {
    this.pendingWrites.splice(0).forEach((callback) => callback());
  }
  onData(handler: (data: string) => void) {
    this.dataHandlers.add(handler);
    return { dispose: () => this.dataHandlers.delete(handler) };
  }
  onResize(handler: (size: { rows: number; cols: number }) => void) {
    this.resizeHandlers.add(handler);
    return { dispose: () => this.resizeHandlers.delete(handler) };
  }
  resize(cols: number, rows: number) {
    this.rows = rows;
    this.cols = cols;
    this.resizeHandlers.forEach((handler) => handler({ rows, cols }));
  }
  refresh(start: number, end: number) {
    this.refreshed.push([start, end]);
  }
  focus() {}
  clear() {
    this.cleared += 1;
  }
  dispose() {
    this.disposed = true;
    this.addons.forEach((addon) => addon.dispose());
  }
  // Everything written so far, decoded as one stream.
  text() {
    const encoder = new TextEncoder();
    const bytes = this.written.flatMap((piece) => [
      ...(typeof piece === "string" ? encoder.encode(piece) : piece),
    ]);
    return new TextDecoder().decode(Uint8Array.from(bytes));
  }
}

// Fits every emulator to 100 columns by 30 rows.
export class FakeFitAddon {
  terminal: FakeTerminal | null = null;
  activate(terminal: FakeTerminal) {
    this.terminal = terminal;
  }
  fit() {
    this.terminal?.resize(100, 30);
  }
  dispose() {}
}

export class FakeWebLinksAddon {
  activate() {}
  dispose() {}
}

export const observers = { live: 0 };

// A size observer that counts the live ones, and containers that count as displayed (jsdom
// lays nothing out).
export function installFakeLayout() {
  FakeTerminal.instances = [];
  observers.live = 0;
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {
        observers.live += 1;
      }
      disconnect() {
        observers.live -= 1;
      }
    },
  );
  vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([{}] as unknown as DOMRectList);
}
