import { useCallback, useState } from "react";

import type { SearchMatch } from "../../bridge";

export interface SearchResultOpening {
  activeSearchResult: SearchMatch | null;
  openSearchResult: (match: SearchMatch) => void;
}

// Opening a hit: it becomes the active result (which the editor reveals once its tab shows)
// and its file opens in a tab, or the tab already open on it is activated.
export function useSearchResultOpening(
  openFileInEditor: (filePath: string) => unknown,
): SearchResultOpening {
  const [activeSearchResult, setActiveSearchResult] = useState<SearchMatch | null>(null);
  const openSearchResult = useCallback(
    (match: SearchMatch) => {
      setActiveSearchResult(match);
      void openFileInEditor(match.file_path);
    },
    [openFileInEditor],
  );
  return { activeSearchResult, openSearchResult };
}
