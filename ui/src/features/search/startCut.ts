export const cutMark = "…";

// The end of `text` that fits in `width` pixels behind a leading ellipsis, or the whole text
// when it fits as it is. `measure` gives a text's width in the font it is drawn in. The text
// is cut between code points, never inside a surrogate pair, so the first glyph shown is
// always a whole one. Its last `keep` characters (a file's name) are shown whole without the
// ellipsis rather than cut, where they fit.
export function cutAtStart(
  text: string,
  width: number,
  measure: (text: string) => number,
  keep = 0,
): string {
  if (measure(text) <= width) {
    return text;
  }
  const kept = keep > 0 ? text.slice(-keep) : "";
  const points = Array.from(text);
  // The fewest points dropped from the start that let the rest fit: the more are dropped, the
  // narrower the rest, so a binary search finds it.
  let low = 1;
  let high = points.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (measure(cutMark + points.slice(middle).join("")) <= width) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  const rest = points.slice(low).join("");
  return rest.length < kept.length && measure(kept) <= width ? kept : cutMark + rest;
}

let measuring: CanvasRenderingContext2D | null | undefined;

// The width of `text` drawn in the element's font, or null where the page cannot measure
// text (no canvas).
function measureIn(element: Element): ((text: string) => number) | null {
  if (measuring === undefined) {
    try {
      measuring = document.createElement("canvas").getContext("2d");
    } catch {
      measuring = null;
    }
  }
  const context = measuring;
  if (!context) {
    return null;
  }
  const style = getComputedStyle(element);
  const font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  return (text) => {
    context.font = font;
    return context.measureText(text).width;
  };
}

// The path `path` cut at its start to the width of `element`, less a pixel against rounding
// between the canvas's widths and the page's, its file name kept whole where it fits; the
// whole path where the element has no width yet.
export function cutPathToElement(path: string, element: Element): string {
  const width = element.clientWidth;
  const measure = width > 0 ? measureIn(element) : null;
  const name = path.length - path.lastIndexOf("/") - 1;
  return measure ? cutAtStart(path, width - 1, measure, name) : path;
}
