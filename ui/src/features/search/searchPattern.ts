// How the page marks a query inside a result line and finds its first match, the way the
// back end's search reads the same query and options.

export interface SearchLineOptions {
  matchCase: boolean;
  wholeWord: boolean;
  regex: boolean;
}

// Editor columns counted from 1; the end column is just after the match.
export interface SearchMatchRange {
  startColumn: number;
  endColumn: number;
}

export type HighlightPiece = { text: string; match: boolean };

export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function searchExpression(
  query: string,
  options: SearchLineOptions,
  global: boolean,
): RegExp | null {
  if (query === "") {
    return null;
  }
  let pattern = options.regex ? query : escapeRegExp(query);
  if (options.wholeWord) {
    pattern = `\\b(?:${pattern})\\b`;
  }
  const flags = `u${options.matchCase ? "" : "i"}${global ? "g" : ""}`;
  try {
    return new RegExp(pattern, flags);
  } catch {
    return null;
  }
}

// The line split into plain and marked pieces; one plain piece when nothing matches.
export function highlightSearchLine(
  lineText: string,
  query: string,
  options: SearchLineOptions,
): HighlightPiece[] {
  const expression = searchExpression(query, options, true);
  if (!expression) {
    return [{ text: lineText, match: false }];
  }
  const pieces: HighlightPiece[] = [];
  let end = 0;
  for (const found of lineText.matchAll(expression)) {
    if (found[0] === "") {
      continue;
    }
    if (found.index > end) {
      pieces.push({ text: lineText.slice(end, found.index), match: false });
    }
    pieces.push({ text: found[0], match: true });
    end = found.index + found[0].length;
  }
  if (pieces.length === 0) {
    return [{ text: lineText, match: false }];
  }
  if (end < lineText.length) {
    pieces.push({ text: lineText.slice(end), match: false });
  }
  return pieces;
}

export function findLineMatch(
  lineText: string,
  query: string,
  options: SearchLineOptions,
): SearchMatchRange | null {
  const found = searchExpression(query, options, false)?.exec(lineText);
  if (!found || found[0] === "") {
    return null;
  }
  return { startColumn: found.index + 1, endColumn: found.index + found[0].length + 1 };
}
