// The events the back end pushes to every window, and the window's own notifications.

export interface TerminalOutputEvent {
  terminal_id: string;
  // The bytes read from the terminal, undecoded: a character may be split across two events.
  data: Uint8Array;
}

export interface TerminalExitEvent {
  terminal_id: string;
}

export interface FlutterExitEvent {
  // The tool's exit code; null when a signal ended it.
  code: number | null;
  success: boolean;
}

export interface WindowSize {
  width: number;
  height: number;
}

export interface Events {
  "terminal-output": TerminalOutputEvent;
  "terminal-exit": TerminalExitEvent;
  "flutter-output": string;
  "flutter-exit": FlutterExitEvent;
  "safe-fix:status": string;
  "safe-fix:output": string;
  "safe-fix:completed": string;
  "safe-fix:failed": string;
  "halbor://resized": WindowSize;
}

export type EventName = keyof Events;
