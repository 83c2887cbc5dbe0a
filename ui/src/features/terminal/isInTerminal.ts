// Whether a key or pointer event's target is inside a terminal emulator.
export function isInTerminal(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(".terminal-body") !== null;
}
