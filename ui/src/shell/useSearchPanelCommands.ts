import { useCallback, useEffect, useRef, useState } from "react";
import type { RefObject } from "react";

import { searchReplaceEvent } from "../features/search";

export interface SearchPanelCommands {
  searchInputRef: RefObject<HTMLInputElement | null>;
  // Shows the search panel with the keyboard in its search box.
  findInFiles: () => void;
  focusSearchInput: () => void;
  // Shows the search panel with its replace row open.
  openSearchReplace: () => void;
}

interface Request {
  kind: "find" | "replace";
  serial: number;
}

// Edit > Find in Files and Replace in Files. The panel may mount in the same render that shows
// it, so the request is carried out after that render is committed, when the box exists.
export function useSearchPanelCommands(showSearchPanel: () => void): SearchPanelCommands {
  const searchInputRef = useRef<HTMLInputElement | null>(null);
  const [request, setRequest] = useState<Request | null>(null);

  useEffect(() => {
    if (request?.kind === "find") {
      searchInputRef.current?.focus();
    } else if (request?.kind === "replace") {
      document.dispatchEvent(new Event(searchReplaceEvent));
    }
  }, [request]);

  const ask = useCallback((kind: Request["kind"]) => {
    setRequest((last) => ({ kind, serial: (last?.serial ?? 0) + 1 }));
  }, []);
  const findInFiles = useCallback(() => {
    showSearchPanel();
    ask("find");
  }, [ask, showSearchPanel]);
  const focusSearchInput = useCallback(() => ask("find"), [ask]);
  const openSearchReplace = useCallback(() => {
    showSearchPanel();
    ask("replace");
  }, [ask, showSearchPanel]);

  return { searchInputRef, findInFiles, focusSearchInput, openSearchReplace };
}
