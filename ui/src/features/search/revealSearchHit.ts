import { useEffect, useRef } from "react";
import type { RefObject } from "react";

import type { SearchMatch } from "../../bridge";

import { findLineMatch } from "./searchPattern";
import type { SearchLineOptions } from "./searchPattern";

// The few calls of the code editor instance that revealing a hit needs.
export interface RevealEditor {
  getModel(): { getLineCount(): number; getLineContent(lineNumber: number): string } | null;
  setPosition(position: { lineNumber: number; column: number }): void;
  revealLineInCenter(lineNumber: number): void;
  deltaDecorations(
    oldDecorations: string[],
    newDecorations: {
      range: {
        startLineNumber: number;
        startColumn: number;
        endLineNumber: number;
        endColumn: number;
      };
      options: { inlineClassName: string };
    }[],
  ): string[];
}

// Puts the cursor on the hit's first match (column 1 when the line has none), scrolls the
// line to the middle and marks the match; answers the ids of the decorations now shown.
export function revealSearchHit(
  editor: RevealEditor,
  result: SearchMatch,
  query: string,
  options: SearchLineOptions,
  decorationIds: string[],
): string[] {
  const model = editor.getModel();
  const lineNumber = result.line_number;
  const lineText =
    model && lineNumber >= 1 && lineNumber <= model.getLineCount()
      ? model.getLineContent(lineNumber)
      : "";
  const range = findLineMatch(lineText, query, options);
  const remaining = editor.deltaDecorations(decorationIds, []);
  if (!range) {
    editor.setPosition({ lineNumber, column: 1 });
    editor.revealLineInCenter(lineNumber);
    return remaining;
  }
  editor.setPosition({ lineNumber, column: range.startColumn });
  editor.revealLineInCenter(lineNumber);
  return editor.deltaDecorations(
    [],
    [
      {
        range: {
          startLineNumber: lineNumber,
          startColumn: range.startColumn,
          endLineNumber: lineNumber,
          endColumn: range.endColumn,
        },
        options: { inlineClassName: "search-match-decoration" },
      },
    ],
  );
}

interface SearchHitRevealOptions {
  editorRef: RefObject<RevealEditor | null>;
  editorReadyCount: number;
  activeTabPath: string | null;
  activeSearchResult: SearchMatch | null;
  query: string;
  options: SearchLineOptions;
}

// Reveals the active search hit whenever its tab shows in a mounted editor.
export function useSearchHitReveal({
  editorRef,
  editorReadyCount,
  activeTabPath,
  activeSearchResult,
  query,
  options,
}: SearchHitRevealOptions) {
  const searchDecorationIds = useRef<string[]>([]);
  const { matchCase, wholeWord, regex } = options;
  useEffect(() => {
    const editor = editorRef.current;
    if (!activeSearchResult || !editor || activeTabPath !== activeSearchResult.file_path) {
      return;
    }
    searchDecorationIds.current = revealSearchHit(
      editor,
      activeSearchResult,
      query,
      { matchCase, wholeWord, regex },
      searchDecorationIds.current,
    );
  }, [
    editorRef,
    editorReadyCount,
    activeTabPath,
    activeSearchResult,
    query,
    matchCase,
    wholeWord,
    regex,
  ]);
}
