import { useEffect } from "react";
import type { RefObject } from "react";

function reveal(strip: HTMLElement, selector: string) {
  strip.querySelector(selector)?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
}

// Keeps the strip's item matching `selector` wholly in view, its own buttons included: when
// `shown` (what picks the item) changes, and while there is one, when the strip's width changes
// (a narrower window, a side panel shown), which would otherwise leave it cut at the edge.
export function useActiveInView(
  stripRef: RefObject<HTMLElement | null>,
  selector: string,
  shown: unknown,
) {
  useEffect(() => {
    const strip = stripRef.current;
    if (!strip) {
      return;
    }
    reveal(strip, selector);
    if (!strip.querySelector(selector) || typeof ResizeObserver === "undefined") {
      return;
    }
    const observer = new ResizeObserver(() => reveal(strip, selector));
    observer.observe(strip);
    return () => observer.disconnect();
  }, [stripRef, selector, shown]);
}
