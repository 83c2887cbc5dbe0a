import {
  CaseSensitive,
  ChevronDown,
  ChevronRight,
  CircleAlert,
  Ellipsis,
  Regex,
  Replace,
  Search,
  WholeWord,
} from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { RefObject } from "react";

import type { SearchMatch } from "../../bridge";
import { askToConfirm } from "../dialog";

import { SearchResults } from "./SearchResults";
import type { ProjectSearch } from "./useProjectSearch";
import "./SearchPanel.css";

export const searchReplaceEvent = "halbor:search-replace";

interface SearchPanelProps {
  search: ProjectSearch;
  projectPath: string | null;
  openSearchResult: (match: SearchMatch) => void;
  // The search input, which the shell focuses for Find in Files.
  searchInputRef?: RefObject<HTMLInputElement | null>;
}

// Project-wide search as the user types, with its options, filters, grouped results and
// Replace All.
export function SearchPanel({
  search,
  projectPath,
  openSearchResult,
  searchInputRef,
}: SearchPanelProps) {
  const [replaceRowOpen, setReplaceRowOpen] = useState(false);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const ownInputRef = useRef<HTMLInputElement | null>(null);
  const inputRef = searchInputRef ?? ownInputRef;
  const replaceInputRef = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    inputRef.current?.focus();
  }, [inputRef]);

  useEffect(() => {
    if (replaceRowOpen) {
      replaceInputRef.current?.focus();
    }
  }, [replaceRowOpen]);

  useEffect(() => {
    const openReplaceRow = () => {
      setReplaceRowOpen(true);
      replaceInputRef.current?.focus();
    };
    document.addEventListener(searchReplaceEvent, openReplaceRow);
    return () => document.removeEventListener(searchReplaceEvent, openReplaceRow);
  }, []);

  const {
    searchQuery,
    searchResults,
    searchLoading,
    searchError,
    replaceError,
    replaceLoading,
    collapsedSearchFiles,
  } = search;
  const groups = search.searchGroups;
  const totalMatches = useMemo(
    () => groups.reduce((total, group) => total + group.matchCount, 0),
    [groups],
  );
  const queryBlank = searchQuery.trim() === "";
  const noProject = projectPath === null;

  const replaceAll = async () => {
    if (noProject || queryBlank || replaceLoading) {
      return;
    }
    const question = `Replace all ${totalMatches} matches in ${groups.length} files?`;
    if (
      await askToConfirm({ title: "Replace All", message: question, confirmLabel: "Replace All" })
    ) {
      await search.replaceInProject();
    }
  };

  const toggles: [string, boolean, (on: boolean) => void, typeof CaseSensitive][] = [
    ["Match Case", search.searchMatchCase, search.setSearchMatchCase, CaseSensitive],
    ["Match Whole Word", search.searchWholeWord, search.setSearchWholeWord, WholeWord],
    ["Use Regular Expression", search.searchRegex, search.setSearchRegex, Regex],
  ];

  return (
    <div className="sidebar-panel-content search-sidebar-panel">
      <div className="search-panel-header">
        <strong>Search</strong>
        <span>Project-wide search</span>
      </div>

      <div className="search-input-row">
        <button
          type="button"
          className="icon-button search-icon-button"
          title={replaceRowOpen ? "Hide Replace" : "Show Replace"}
          aria-label={replaceRowOpen ? "Hide Replace" : "Show Replace"}
          aria-expanded={replaceRowOpen}
          onClick={() => setReplaceRowOpen((open) => !open)}
        >
          {replaceRowOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        </button>
        <div className="search-box">
          <Search size={14} className="search-box-icon" />
          <input
            ref={inputRef}
            value={searchQuery}
            placeholder="Search files..."
            aria-label="Search project"
            spellCheck={false}
            onChange={(event) => search.setSearchQuery(event.target.value)}
          />
          {toggles.map(([name, on, set, Icon]) => (
            <button
              key={name}
              type="button"
              className={`icon-button search-toggle${on ? " selected" : ""}`}
              title={name}
              aria-label={name}
              aria-pressed={on}
              onClick={() => set(!on)}
            >
              <Icon size={14} />
            </button>
          ))}
        </div>
      </div>

      {/* On a row of its own, so the search box keeps the input row's width. */}
      <div className="search-filter-toggle-row">
        <button
          type="button"
          className="icon-button search-icon-button"
          title={filtersOpen ? "Hide file filters" : "Show file filters"}
          aria-label={filtersOpen ? "Hide file filters" : "Show file filters"}
          aria-expanded={filtersOpen}
          onClick={() => setFiltersOpen((open) => !open)}
        >
          <Ellipsis size={14} />
        </button>
      </div>

      {replaceRowOpen && (
        <div className="search-replace-row">
          <Replace size={14} className="search-box-icon" />
          <input
            ref={replaceInputRef}
            value={search.replaceQuery}
            placeholder="Replace with..."
            aria-label="Replace with"
            spellCheck={false}
            // Open to typing before the query, so Replace in Files can put the keyboard here.
            disabled={noProject}
            onChange={(event) => search.setReplaceQuery(event.target.value)}
          />
          <button
            type="button"
            className="search-replace-all"
            title="Replace All"
            disabled={noProject || queryBlank || searchResults.length === 0 || replaceLoading}
            onClick={() => void replaceAll()}
          >
            {replaceLoading ? "Replacing..." : "Replace All"}
          </button>
        </div>
      )}

      {filtersOpen && (
        <div className="search-filters">
          <label>
            <span>Files to include</span>
            <input
              value={search.filesToInclude}
              placeholder="e.g. src/**/*.ts, *.tsx"
              spellCheck={false}
              onChange={(event) => search.setFilesToInclude(event.target.value)}
            />
          </label>
          <label>
            <span>Files to exclude</span>
            <input
              value={search.filesToExclude}
              placeholder="e.g. **/node_modules/**"
              spellCheck={false}
              onChange={(event) => search.setFilesToExclude(event.target.value)}
            />
          </label>
        </div>
      )}

      {noProject && <div className="search-message">Open a project to search its files.</div>}
      {searchLoading && <div className="search-message">Searching...</div>}
      {searchError !== null && (
        <div className="search-message search-error">
          <CircleAlert size={14} />
          <span>{searchError}</span>
        </div>
      )}
      {replaceError !== null && (
        <div className="search-message search-error">
          <CircleAlert size={14} />
          <span>{replaceError}</span>
        </div>
      )}
      {!searchLoading && searchError === null && searchQuery !== "" && searchResults.length > 0 && (
        <div className="search-summary">
          {`${totalMatches} ${totalMatches === 1 ? "result" : "results"} in ${groups.length} ${
            groups.length === 1 ? "file" : "files"
          }`}
        </div>
      )}
      {!noProject &&
        !searchLoading &&
        searchError === null &&
        searchQuery !== "" &&
        searchResults.length === 0 && <div className="search-message">No results</div>}

      <SearchResults
        groups={groups}
        collapsedSearchFiles={collapsedSearchFiles}
        query={searchQuery}
        matchCase={search.searchMatchCase}
        wholeWord={search.searchWholeWord}
        regex={search.searchRegex}
        toggleSearchFile={search.toggleSearchFile}
        openSearchResult={openSearchResult}
      />
    </div>
  );
}
