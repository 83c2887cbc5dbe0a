export type { ProjectSearch } from "./useProjectSearch";
export { useProjectSearch } from "./useProjectSearch";
export type { SearchLineOptions, SearchMatchRange } from "./searchPattern";
export { escapeRegExp, findLineMatch, highlightSearchLine } from "./searchPattern";
export type { RevealEditor } from "./revealSearchHit";
export { revealSearchHit, useSearchHitReveal } from "./revealSearchHit";
export { SearchPanel, searchReplaceEvent } from "./SearchPanel";
export type { SearchResultOpening } from "./useSearchResultOpening";
export { useSearchResultOpening } from "./useSearchResultOpening";
