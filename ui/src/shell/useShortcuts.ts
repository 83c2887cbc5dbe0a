import { useEffect, useEffectEvent } from "react";

import { isInTerminal } from "../features/terminal";

import type { ShortcutContext } from "./handleShortcutKeyDown";
import { handleShortcutKeyDown } from "./handleShortcutKeyDown";

// One keydown listener on the document, in the capture phase, for the life of the page, so the
// keys reach the map before the code editor or any input sees them.
export function useShortcuts(context: ShortcutContext): void {
  const onKeyDown = useEffectEvent((event: KeyboardEvent) => {
    handleShortcutKeyDown(event, context, isInTerminal(event.target));
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKeyDown(event);
    document.addEventListener("keydown", listener, true);
    return () => document.removeEventListener("keydown", listener, true);
  }, []);
}
