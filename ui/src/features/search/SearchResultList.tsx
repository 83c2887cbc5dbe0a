import { ChevronDown, ChevronRight } from "lucide-react";
import { useLayoutEffect, useMemo, useRef, useState } from "react";

import type { SearchMatch } from "../../bridge";

import { highlightSearchLine } from "./searchPattern";
import type { SearchLineOptions } from "./searchPattern";

export interface ResultGroup {
  relativePath: string;
  matchCount: number;
  results: SearchMatch[];
}

// Row heights as SearchPanel.css fixes them; the list places rows by these alone.
export const fileRowHeight = 26;
export const hitRowHeight = 24;
// Rows drawn beyond each edge of the view, so that a quick scroll shows no gap.
const overscanPixels = 600;
// The view's height before it is measured (and where nothing can be measured).
const unmeasuredHeight = 1000;

type Row =
  | { kind: "file"; top: number; group: ResultGroup; collapsed: boolean }
  | { kind: "hit"; top: number; result: SearchMatch };

function layOut(groups: ResultGroup[], collapsed: ReadonlySet<string>) {
  const rows: Row[] = [];
  let top = 0;
  for (const group of groups) {
    const isCollapsed = collapsed.has(group.relativePath);
    rows.push({ kind: "file", top, group, collapsed: isCollapsed });
    top += fileRowHeight;
    if (isCollapsed) {
      continue;
    }
    for (const result of group.results) {
      rows.push({ kind: "hit", top, result });
      top += hitRowHeight;
    }
  }
  return { rows, height: top };
}

// The index of the first row whose bottom lies below `offset`.
function firstRowBelow(rows: Row[], offset: number): number {
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    const row = rows[middle];
    const bottom = row.top + (row.kind === "file" ? fileRowHeight : hitRowHeight);
    if (bottom <= offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

function HighlightedLine({
  text,
  query,
  options,
}: {
  text: string;
  query: string;
  options: SearchLineOptions;
}) {
  if (text === "") {
    return <> </>;
  }
  return (
    <>
      {highlightSearchLine(text, query, options).map((piece, index) =>
        piece.match ? (
          <mark key={index} className="search-match">
            {piece.text}
          </mark>
        ) : (
          <span key={index}>{piece.text}</span>
        ),
      )}
    </>
  );
}

interface SearchResultListProps {
  groups: ResultGroup[];
  collapsedFiles: string[];
  query: string;
  options: SearchLineOptions;
  toggleFile: (relativePath: string) => void;
  openResult: (match: SearchMatch) => void;
}

// The hits grouped by file, as one scrolling list that draws only the rows in view, so that
// hundreds of thousands of hits cost no more to show than a screenful.
export function SearchResultList({
  groups,
  collapsedFiles,
  query,
  options,
  toggleFile,
  openResult,
}: SearchResultListProps) {
  const viewRef = useRef<HTMLDivElement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(unmeasuredHeight);

  useLayoutEffect(() => {
    const view = viewRef.current;
    if (!view) {
      return;
    }
    const measure = () => setViewHeight(view.clientHeight || unmeasuredHeight);
    measure();
    if (typeof ResizeObserver === "undefined") {
      return;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(view);
    return () => observer.disconnect();
  }, []);

  const { rows, height } = useMemo(
    () => layOut(groups, new Set(collapsedFiles)),
    [groups, collapsedFiles],
  );
  const first = firstRowBelow(rows, scrollTop - overscanPixels);
  const last = firstRowBelow(rows, scrollTop + viewHeight + overscanPixels);
  const shown = rows.slice(first, Math.min(rows.length, last + 1));
  const before = shown.length > 0 ? shown[0].top : 0;
  const after =
    shown.length > 0
      ? height -
        shown[shown.length - 1].top -
        (shown[shown.length - 1].kind === "file" ? fileRowHeight : hitRowHeight)
      : 0;

  return (
    <div
      ref={viewRef}
      className="search-results"
      data-rows={rows.length}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <div style={{ height: before }} />
      {shown.map((row) =>
        row.kind === "file" ? (
          <button
            key={`file:${row.group.relativePath}`}
            type="button"
            className="search-file-header"
            title={row.group.relativePath}
            aria-expanded={!row.collapsed}
            onClick={() => toggleFile(row.group.relativePath)}
          >
            {row.collapsed ? <ChevronRight size={14} /> : <ChevronDown size={14} />}
            <span className="search-file-path">{row.group.relativePath}</span>
            <span className="search-file-count">{row.group.matchCount}</span>
          </button>
        ) : (
          <button
            key={`${row.result.file_path}:${row.result.line_number}`}
            type="button"
            className="search-result-line"
            onClick={() => openResult(row.result)}
          >
            <span className="search-line-number">{row.result.line_number}</span>
            <span className="search-line-text">
              <HighlightedLine text={row.result.line_text} query={query} options={options} />
            </span>
          </button>
        ),
      )}
      <div style={{ height: after }} />
    </div>
  );
}
