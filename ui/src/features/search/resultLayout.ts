// The result list as rows of fixed height, so that only the rows in view need to exist in
// the page: an answer may hold hundreds of thousands of hit lines.
import { maxScrollHeight, rowsInView as rowsInWindow } from "../../base/windowedRows";
import type { PlacedRow, RowsLayout } from "../../base/windowedRows";
import type { SearchMatch } from "../../bridge";

export interface ResultGroup {
  relativePath: string;
  matchCount: number;
  // The group's hits are `length` entries of `hits` from `start`: a run of the answer itself,
  // or a list of their own for a path whose hits do not come together.
  hits: SearchMatch[];
  start: number;
  length: number;
}

export function groupHit(group: ResultGroup, index: number): SearchMatch {
  return group.hits[group.start + index];
}

// Groups the answer's results from `from` up to `to` into `groups`, continuing the group
// the previous call ended with.
function groupRange(
  results: SearchMatch[],
  groups: Map<string, ResultGroup>,
  previous: ResultGroup | undefined,
  from: number,
  to: number,
): ResultGroup | undefined {
  let current = previous;
  for (let index = from; index < to; index += 1) {
    const result = results[index];
    if (current?.relativePath !== result.relative_path) {
      current = groups.get(result.relative_path);
      if (!current) {
        current = {
          relativePath: result.relative_path,
          matchCount: 0,
          hits: results,
          start: index,
          length: 0,
        };
        groups.set(result.relative_path, current);
      } else if (current.hits === results) {
        current.hits = results.slice(current.start, current.start + current.length);
        current.start = 0;
      }
    }
    if (current.length > 0) {
      // Each record came with its own copy of its file's paths: the group's first copies
      // serve them all, and the rest go while they are young.
      const head = groupHit(current, 0);
      result.file_path = head.file_path;
      result.relative_path = head.relative_path;
    }
    current.matchCount += result.match_count;
    if (current.hits !== results) {
      current.hits.push(result);
    }
    current.length += 1;
  }
  return current;
}

// One group per relative path, in the order of each path's first result. The back end
// answers a file's lines together, so a group is a run of the answer and grouping copies
// nothing; the map is only asked when the path changes.
export function groupResults(results: SearchMatch[]): ResultGroup[] {
  const groups = new Map<string, ResultGroup>();
  groupRange(results, groups, undefined, 0, results.length);
  return [...groups.values()];
}

// Results grouped in one go below this count; a larger answer is grouped in slices.
export const slicedGrouping = 20000;
export const sliceLength = 2048;

// The same groups as `groupResults`, made a slice at a time with `pause` awaited after each
// slice, so the page can answer other work meanwhile. Gives null once `signal` is aborted.
export async function groupResultsInSlices(
  results: SearchMatch[],
  pause: () => Promise<void>,
  signal: AbortSignal,
): Promise<ResultGroup[] | null> {
  const groups = new Map<string, ResultGroup>();
  let current: ResultGroup | undefined;
  for (let from = 0; from < results.length; from += sliceLength) {
    current = groupRange(
      results,
      groups,
      current,
      from,
      Math.min(from + sliceLength, results.length),
    );
    await pause();
    if (signal.aborted) {
      return null;
    }
  }
  return [...groups.values()];
}

// Groups the hits of an answer that arrives in batches, in order. A snapshot's groups are
// values of their own, which later batches leave as they are; its results are the one list
// the batches grow.
export interface ResultGrouping {
  readonly results: SearchMatch[];
  add(items: SearchMatch[]): void;
  snapshot(): { results: SearchMatch[]; groups: ResultGroup[] };
}

export function createResultGrouping(): ResultGrouping {
  const results: SearchMatch[] = [];
  const groups = new Map<string, ResultGroup>();
  let current: ResultGroup | undefined;
  return {
    results,
    add(items) {
      const from = results.length;
      for (const item of items) {
        results.push(item);
      }
      current = groupRange(results, groups, current, from, results.length);
    },
    snapshot: () => ({
      results,
      groups: [...groups.values()].map((group) => ({ ...group })),
    }),
  };
}

export const headerHeight = 26;
export const lineHeight = 24;
export { maxScrollHeight };

export type ResultEntry =
  | { kind: "header"; group: ResultGroup }
  | { kind: "line"; group: ResultGroup; result: SearchMatch };

export type ResultRow = ResultEntry & { top: number };

export interface ResultLayout extends RowsLayout<ResultEntry> {
  groups: ResultGroup[];
  collapsed: ReadonlySet<string>;
  // The top of each group in the unscaled list, and the unscaled list's height.
  tops: Float64Array;
}

export function layoutResults(groups: ResultGroup[], collapsed: ReadonlySet<string>): ResultLayout {
  const tops = new Float64Array(groups.length);
  let height = 0;
  groups.forEach((group, index) => {
    tops[index] = height;
    height += headerHeight + (collapsed.has(group.relativePath) ? 0 : group.length * lineHeight);
  });
  const rowsBetween = (from: number, to: number) => {
    const rows: PlacedRow<ResultEntry>[] = [];
    // The last group that starts at or above `from`.
    let low = 0;
    let high = groups.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (tops[middle] <= from) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    for (let index = low; index < groups.length && tops[index] < to; index += 1) {
      const group = groups[index];
      const groupTop = tops[index];
      if (groupTop + headerHeight > from) {
        rows.push({ row: { kind: "header", group }, top: groupTop });
      }
      if (collapsed.has(group.relativePath)) {
        continue;
      }
      const linesTop = groupTop + headerHeight;
      const first = Math.max(Math.floor((from - linesTop) / lineHeight), 0);
      const last = Math.min(Math.ceil((to - linesTop) / lineHeight), group.length);
      for (let line = first; line < last; line += 1) {
        rows.push({
          row: { kind: "line", group, result: groupHit(group, line) },
          top: linesTop + line * lineHeight,
        });
      }
    }
    return rows;
  };
  return { groups, collapsed, tops, height, rowsBetween };
}

export interface ResultWindow {
  // The height of the scrolled content: the list's own, or the cap for a longer list.
  scrollHeight: number;
  // The rows that meet the view (and `overscan` pixels on either side), each with its top
  // in the scrolled content.
  rows: ResultRow[];
}

// The rows to show for the view of `viewHeight` pixels scrolled down by `scrollTop`.
export function rowsInView(
  layout: ResultLayout,
  scrollTop: number,
  viewHeight: number,
  overscan: number,
): ResultWindow {
  const view = rowsInWindow(layout, scrollTop, viewHeight, overscan);
  return {
    scrollHeight: view.scrollHeight,
    rows: view.rows.map(({ row, top }) => ({ ...row, top })),
  };
}
