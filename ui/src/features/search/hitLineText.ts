// What a hit line shows: the text before its first match apart from the rest, so that the
// panel can cut the line's start and keep the match in view.
import { findLineMatch, highlightSearchLine } from "./searchPattern";
import type { HighlightPiece, SearchLineOptions } from "./searchPattern";

export interface HitLineText {
  // The plain text before the first match; empty when nothing matches.
  lead: string;
  // The first match and everything after it, or the whole line when nothing matches.
  rest: HighlightPiece[];
}

// A minified or generated line can be megabytes long; only the part around its first
// match is worth laying out.
export const longLine = 1000;
const keptBefore = 200;
const keptAfter = 800;

export function hitLineText(
  lineText: string,
  query: string,
  options: SearchLineOptions,
): HitLineText {
  let text = lineText;
  if (text.length > longLine) {
    const start = (findLineMatch(text, query, options)?.startColumn ?? 1) - 1;
    const from = Math.max(start - keptBefore, 0);
    const to = Math.min(start + keptAfter, text.length);
    text = `${from > 0 ? "…" : ""}${text.slice(from, to)}${to < text.length ? "…" : ""}`;
  }
  const pieces = highlightSearchLine(text, query, options);
  const first = pieces.findIndex((piece) => piece.match);
  if (first < 0) {
    return { lead: "", rest: pieces };
  }
  return {
    lead: pieces
      .slice(0, first)
      .map((piece) => piece.text)
      .join(""),
    rest: pieces.slice(first),
  };
}
