import { useCallback, useEffect, useMemo, useState } from "react";

import { describeError } from "../../base/describeError";
import type { Commands, ReplaceResult, SearchMatch } from "../../bridge";
import { invoke, isAbortError } from "../../bridge";

import {
  createResultGrouping,
  groupResults,
  groupResultsInSlices,
  slicedGrouping,
} from "./resultLayout";
import type { ResultGroup } from "./resultLayout";

export const searchDelay = 250;

export interface ProjectSearch {
  searchQuery: string;
  setSearchQuery: (query: string) => void;
  searchMatchCase: boolean;
  setSearchMatchCase: (on: boolean) => void;
  searchWholeWord: boolean;
  setSearchWholeWord: (on: boolean) => void;
  searchRegex: boolean;
  setSearchRegex: (on: boolean) => void;
  filesToInclude: string;
  setFilesToInclude: (text: string) => void;
  filesToExclude: string;
  setFilesToExclude: (text: string) => void;
  searchResults: SearchMatch[];
  // The results grouped by file, in the order of each file's first result.
  searchGroups: ResultGroup[];
  searchLoading: boolean;
  searchError: string | null;
  setSearchError: (text: string | null) => void;
  collapsedSearchFiles: string[];
  toggleSearchFile: (relativePath: string) => void;
  replaceQuery: string;
  setReplaceQuery: (text: string) => void;
  replaceLoading: boolean;
  replaceError: string | null;
  // Answers true when the back end replaced, false when nothing was called or it failed.
  replaceInProject: () => Promise<boolean>;
}

interface SearchAnswer {
  results: SearchMatch[];
  groups: ResultGroup[];
}

const noAnswer: SearchAnswer = { results: [], groups: [] };

type SearchQuery = Commands["search_project"]["args"];
type SearchInputs = Omit<SearchQuery, "projectPath">;

const noInputs: SearchInputs = {
  query: "",
  caseSensitive: false,
  wholeWord: false,
  regex: false,
  filesToInclude: "",
  filesToExclude: "",
};

// Pauses between slices of a large answer's grouping: once the slices have run for a few
// milliseconds, the page gets to paint and answer other calls.
function pausesForPage(): () => Promise<void> {
  let since = performance.now();
  return async () => {
    if (performance.now() - since < 4) {
      return;
    }
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
    since = performance.now();
  };
}

// How often the list grows while a large answer arrives.
export const partialShowingInterval = 200;

// The search panel's state, owned by the shell so that it outlives the panel: searches as
// the user types, 250 ms after the last change.
// `onReplaced` hears which files a Replace All rewrote.
export function useProjectSearch(
  projectPath: string | null,
  onReplaced?: (results: ReplaceResult[]) => void,
): ProjectSearch {
  // What is searched, in the shape the back end takes it (less the project).
  const [inputs, setInputs] = useState<SearchInputs>(noInputs);
  const [answer, setAnswer] = useState<SearchAnswer>(noAnswer);
  const [searchLoading, setSearchLoading] = useState(false);
  const [searchError, setSearchError] = useState<string | null>(null);
  const [collapsedSearchFiles, setCollapsedSearchFiles] = useState<string[]>([]);
  const [replaceQuery, setReplaceQuery] = useState("");
  const [replaceLoading, setReplaceLoading] = useState(false);
  const [replaceError, setReplaceError] = useState<string | null>(null);
  // Counts the Replace Alls: the hits they rewrote are searched again.
  const [replaceRound, setReplaceRound] = useState(0);

  const setInput = useCallback(
    <Key extends keyof SearchInputs>(key: Key, value: SearchInputs[Key]) =>
      setInputs((current) => (current[key] === value ? current : { ...current, [key]: value })),
    [],
  );

  // Without a project or with a blank query there is nothing to show and nothing to call.
  const query = useMemo<SearchQuery | null>(
    () => (projectPath !== null && inputs.query.trim() !== "" ? { projectPath, ...inputs } : null),
    [projectPath, inputs],
  );
  // Any change to what is searched shows the search as under way at once, through the wait
  // before it runs, rather than the last answer's count or "No results".
  const [lastSearched, setLastSearched] = useState({ query, replaceRound });
  if (lastSearched.query !== query || lastSearched.replaceRound !== replaceRound) {
    setLastSearched({ query, replaceRound });
    if (query === null) {
      setAnswer(noAnswer);
      setSearchError(null);
      setSearchLoading(false);
    } else {
      setSearchLoading(true);
    }
  }

  useEffect(() => {
    if (query === null) {
      return;
    }
    // A superseded search is dropped, so a late answer never overwrites a newer state and
    // is never kept.
    const controller = new AbortController();
    const timer = setTimeout(async () => {
      setSearchLoading(true);
      setSearchError(null);
      // A superseded answer can be hundreds of MB; it goes before the next one arrives.
      setAnswer(noAnswer);
      // A large answer's hits are listed as they arrive, the first of them at once.
      const arriving = createResultGrouping();
      let shownAt = Number.NEGATIVE_INFINITY;
      const onItems = (items: SearchMatch[]) => {
        arriving.add(items);
        if (performance.now() - shownAt >= partialShowingInterval) {
          setAnswer(arriving.snapshot());
          shownAt = performance.now();
        }
      };
      try {
        const whole = await invoke("search_project", query, {
          signal: controller.signal,
          onItems,
        });
        if (arriving.results.length > 0) {
          setAnswer(arriving.snapshot());
          setSearchLoading(false);
          return;
        }
        const groups =
          whole.length < slicedGrouping
            ? groupResults(whole)
            : await groupResultsInSlices(whole, pausesForPage(), controller.signal);
        if (groups === null) {
          return;
        }
        setAnswer({ results: whole, groups });
        setSearchLoading(false);
      } catch (error) {
        if (isAbortError(error)) {
          return;
        }
        console.error("Search failed:", error);
        setSearchError(describeError(error));
        setAnswer(noAnswer);
        setSearchLoading(false);
      }
    }, searchDelay);
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [query, replaceRound]);

  const toggleSearchFile = useCallback((relativePath: string) => {
    setCollapsedSearchFiles((paths) =>
      paths.includes(relativePath)
        ? paths.filter((path) => path !== relativePath)
        : [...paths, relativePath],
    );
  }, []);

  const replaceInProject = useCallback(async () => {
    if (query === null) {
      return false;
    }
    setReplaceLoading(true);
    setReplaceError(null);
    try {
      const replaced = await invoke("replace_in_project", { ...query, replacement: replaceQuery });
      onReplaced?.(replaced);
      setReplaceRound((round) => round + 1);
      return true;
    } catch (error) {
      console.error("Replace failed:", error);
      setReplaceError(describeError(error));
      return false;
    } finally {
      setReplaceLoading(false);
    }
  }, [onReplaced, query, replaceQuery]);

  const setters = useMemo(
    () => ({
      setSearchQuery: (text: string) => setInput("query", text),
      setSearchMatchCase: (on: boolean) => setInput("caseSensitive", on),
      setSearchWholeWord: (on: boolean) => setInput("wholeWord", on),
      setSearchRegex: (on: boolean) => setInput("regex", on),
      setFilesToInclude: (text: string) => setInput("filesToInclude", text),
      setFilesToExclude: (text: string) => setInput("filesToExclude", text),
    }),
    [setInput],
  );

  return {
    searchQuery: inputs.query,
    searchMatchCase: inputs.caseSensitive,
    searchWholeWord: inputs.wholeWord,
    searchRegex: inputs.regex,
    filesToInclude: inputs.filesToInclude,
    filesToExclude: inputs.filesToExclude,
    ...setters,
    searchResults: answer.results,
    searchGroups: answer.groups,
    searchLoading,
    searchError,
    setSearchError,
    collapsedSearchFiles,
    toggleSearchFile,
    replaceQuery,
    setReplaceQuery,
    replaceLoading,
    replaceError,
    replaceInProject,
  };
}
