import { useEffect, useEffectEvent } from "react";
import type { RefObject } from "react";

const focusable =
  'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), a[href], [tabindex]:not([tabindex="-1"])';

// The open modals, the newest last: only the newest one handles the keyboard.
const openModals: object[] = [];

// While a modal shows: Tab and Shift+Tab go round its own controls only, Escape asks it to
// close (when it can), and on closing the keyboard goes back where it was before.
export function useModalFocus(
  box: RefObject<HTMLElement | null>,
  open: boolean,
  onEscape?: () => void,
): void {
  const escape = useEffectEvent(() => onEscape?.());
  useEffect(() => {
    if (!open) {
      return;
    }
    const before = document.activeElement;
    const token = {};
    openModals.push(token);
    const onTop = () => openModals[openModals.length - 1] === token;
    const onKeyDown = (event: KeyboardEvent) => {
      const area = box.current;
      if (!area || !onTop()) {
        return;
      }
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        escape();
        return;
      }
      if (event.key !== "Tab") {
        return;
      }
      const controls = [...area.querySelectorAll<HTMLElement>(focusable)];
      event.preventDefault();
      event.stopPropagation();
      if (controls.length === 0) {
        return;
      }
      const index = controls.indexOf(document.activeElement as HTMLElement);
      const step = event.shiftKey ? -1 : 1;
      const next =
        index < 0
          ? event.shiftKey
            ? controls.length - 1
            : 0
          : (index + step + controls.length) % controls.length;
      controls[next].focus();
    };
    // The keyboard never stays behind the backdrop, whatever moved it there.
    const onFocusIn = (event: FocusEvent) => {
      const area = box.current;
      if (area && onTop() && event.target instanceof Node && !area.contains(event.target)) {
        area.querySelector<HTMLElement>(focusable)?.focus();
      }
    };
    window.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener("focusin", onFocusIn);
      openModals.splice(openModals.indexOf(token), 1);
      if (before instanceof HTMLElement && before.isConnected) {
        before.focus();
      }
    };
  }, [box, open]);
}
