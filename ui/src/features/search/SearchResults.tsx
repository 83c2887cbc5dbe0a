import { ChevronDown, ChevronRight } from "lucide-react";
import { memo, useLayoutEffect, useMemo, useRef, useState } from "react";

import type { SearchMatch } from "../../bridge";
import { WindowedList } from "../lists";

import { hitLineText } from "./hitLineText";
import { layoutResults } from "./resultLayout";
import type { ResultEntry, ResultGroup } from "./resultLayout";
import { cutPathToElement } from "./startCut";
import "./SearchResults.css";

interface SearchResultsProps {
  groups: ResultGroup[];
  collapsedSearchFiles: string[];
  query: string;
  matchCase: boolean;
  wholeWord: boolean;
  regex: boolean;
  toggleSearchFile: (relativePath: string) => void;
  openSearchResult: (match: SearchMatch) => void;
}

// A file's path cut at its start behind an ellipsis to the room it has, so that the file's
// own name stays in view and the first letter shown is a whole one; cut again as the room
// changes (the side panel resized).
function FilePath({ path }: { path: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  const [shown, setShown] = useState(path);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) {
      return;
    }
    const cut = () => setShown(cutPathToElement(path, element));
    cut();
    if (typeof ResizeObserver === "undefined") {
      return;
    }
    const observer = new ResizeObserver(cut);
    observer.observe(element);
    return () => observer.disconnect();
  }, [path]);
  return (
    <span className="search-file-path" ref={ref}>
      {shown}
    </span>
  );
}

// How much of a hit line the text before its match keeps when the line is cut.
const leadShare = "40%";

const HitLine = memo(function HitLine({
  result,
  query,
  matchCase,
  wholeWord,
  regex,
  top,
  openSearchResult,
}: {
  result: SearchMatch;
  query: string;
  matchCase: boolean;
  wholeWord: boolean;
  regex: boolean;
  top: number;
  openSearchResult: (match: SearchMatch) => void;
}) {
  const { lead, rest } =
    result.line_text === ""
      ? { lead: "", rest: [{ text: " ", match: false }] }
      : hitLineText(result.line_text, query, { matchCase, wholeWord, regex });
  return (
    <button
      type="button"
      className="search-result-line"
      style={{ top }}
      onClick={() => openSearchResult(result)}
    >
      <span className="search-line-number">{result.line_number}</span>
      <span className="search-line-text">
        {lead !== "" && (
          <span
            className="search-line-lead"
            style={{ minWidth: `min(${leadShare}, ${lead.length}ch)` }}
          >
            <span>{lead}</span>
          </span>
        )}
        <span className="search-line-rest">
          {rest.map((piece, index) =>
            piece.match ? (
              <mark key={index} className="search-match">
                {piece.text}
              </mark>
            ) : (
              <span key={index}>{piece.text}</span>
            ),
          )}
        </span>
      </span>
    </button>
  );
});

// The hits grouped by file. Only the rows in view are in the page, so an answer of any
// size scrolls as a short one does.
export function SearchResults({
  groups,
  collapsedSearchFiles,
  query,
  matchCase,
  wholeWord,
  regex,
  toggleSearchFile,
  openSearchResult,
}: SearchResultsProps) {
  const layout = useMemo(
    () => layoutResults(groups, new Set(collapsedSearchFiles)),
    [groups, collapsedSearchFiles],
  );

  return (
    <WindowedList
      className="search-results"
      layout={layout}
      renderRow={(row: ResultEntry, top) =>
        row.kind === "header" ? (
          <button
            key={`header:${row.group.relativePath}`}
            type="button"
            className="search-file-header"
            style={{ top }}
            title={row.group.relativePath}
            aria-expanded={!layout.collapsed.has(row.group.relativePath)}
            onClick={() => toggleSearchFile(row.group.relativePath)}
          >
            {layout.collapsed.has(row.group.relativePath) ? (
              <ChevronRight size={14} />
            ) : (
              <ChevronDown size={14} />
            )}
            <FilePath path={row.group.relativePath} />
            <span className="search-file-count">{row.group.matchCount}</span>
          </button>
        ) : (
          <HitLine
            key={`line:${row.result.file_path}:${row.result.line_number}`}
            result={row.result}
            query={query}
            matchCase={matchCase}
            wholeWord={wholeWord}
            regex={regex}
            top={top}
            openSearchResult={openSearchResult}
          />
        )
      }
    />
  );
}
