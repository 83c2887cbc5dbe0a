import { describe, expect, it } from "vitest";

import type { SearchMatch } from "../../bridge";

import {
  groupHit,
  groupResults,
  groupResultsInSlices,
  sliceLength,
  headerHeight,
  layoutResults,
  lineHeight,
  maxScrollHeight,
  rowsInView,
} from "./resultLayout";
import type { ResultGroup, ResultRow } from "./resultLayout";

const hit = (relative: string, line: number, count = 1): SearchMatch => ({
  file_path: `/home/dev/shop_app/${relative}`,
  relative_path: relative,
  line_number: line,
  line_text: `line ${line}`,
  match_count: count,
});

// Files of `lines` hits each, named lib/f<index>.dart.
const files = (count: number, lines: number) => {
  const hits: SearchMatch[] = [];
  for (let file = 0; file < count; file += 1) {
    const { file_path, relative_path } = hit(`lib/f${file}.dart`, 0);
    for (let line = 1; line <= lines; line += 1) {
      hits.push({ file_path, relative_path, line_number: line, line_text: "", match_count: 1 });
    }
  }
  return hits;
};

const names = (rows: ResultRow[]) =>
  rows.map((row) =>
    row.kind === "header"
      ? row.group.relativePath
      : `${row.group.relativePath}:${row.result.line_number}`,
  );

describe("groupResults", () => {
  it("keeps each path's first place and sums its matches", () => {
    const groups = groupResults([
      hit("lib/a.dart", 1, 2),
      hit("lib/a.dart", 2),
      hit("lib/b.dart", 3),
      hit("lib/a.dart", 9, 4),
      hit("lib/c.dart", 2),
      hit("lib/b.dart", 5),
    ]);
    expect(
      groups.map((group) => [
        group.relativePath,
        group.matchCount,
        Array.from({ length: group.length }, (_, index) => groupHit(group, index).line_number),
      ]),
    ).toEqual([
      ["lib/a.dart", 7, [1, 2, 9]],
      ["lib/b.dart", 2, [3, 5]],
      ["lib/c.dart", 1, [2]],
    ]);
  });
});

describe("groupResultsInSlices", () => {
  // A large answer with one path coming back after others, split across slices.
  const scattered = [...files(30, 1000), hit("lib/f3.dart", 5000), ...files(2, 10)];

  it("gives the groups of groupResults, pausing between slices", async () => {
    let pauses = 0;
    const pause = async () => {
      pauses += 1;
    };
    const sliced = await groupResultsInSlices(scattered, pause, new AbortController().signal);
    expect(sliced).toEqual(groupResults(scattered));
    expect(sliced?.[3].length).toBe(1001);
    expect(groupHit(sliced?.[3] as ResultGroup, 1000).line_number).toBe(5000);
    expect(pauses).toBe(Math.ceil(scattered.length / sliceLength));
  });

  it("gives nothing once its search is superseded", async () => {
    const controller = new AbortController();
    const pause = async () => controller.abort();
    expect(await groupResultsInSlices(scattered, pause, controller.signal)).toBeNull();
  });
});

describe("rowsInView", () => {
  const groups = groupResults(files(3, 10));
  const groupHeight = headerHeight + 10 * lineHeight;

  it.each([
    {
      name: "the top of the list",
      collapsed: [],
      scrollTop: 0,
      view: headerHeight + 3 * lineHeight,
      rows: ["lib/f0.dart", "lib/f0.dart:1", "lib/f0.dart:2", "lib/f0.dart:3"],
    },
    {
      name: "the end of one group and the start of the next",
      collapsed: [],
      scrollTop: groupHeight - 2 * lineHeight,
      view: 2 * lineHeight + headerHeight,
      rows: ["lib/f0.dart:9", "lib/f0.dart:10", "lib/f1.dart"],
    },
    {
      name: "a collapsed group as its header alone",
      collapsed: ["lib/f1.dart"],
      scrollTop: groupHeight,
      view: 2 * headerHeight + lineHeight,
      rows: ["lib/f1.dart", "lib/f2.dart", "lib/f2.dart:1"],
    },
    {
      name: "the end of the list",
      collapsed: [],
      scrollTop: 3 * groupHeight,
      view: 2 * lineHeight,
      rows: ["lib/f2.dart:9", "lib/f2.dart:10"],
    },
  ])("shows $name", ({ collapsed, scrollTop, view, rows }) => {
    const layout = layoutResults(groups, new Set(collapsed));
    const shown = rowsInView(layout, scrollTop, view, 0);
    expect(names(shown.rows)).toEqual(rows);
    expect(shown.scrollHeight).toBe(layout.height);
    for (const row of shown.rows) {
      expect(row.top).toBeGreaterThanOrEqual(0);
      expect(row.top).toBeLessThan(layout.height);
    }
  });

  it("places rows where the list's layout puts them", () => {
    const layout = layoutResults(groups, new Set());
    const shown = rowsInView(layout, groupHeight, headerHeight + lineHeight, 0);
    expect(shown.rows.map((row) => row.top)).toEqual([groupHeight, groupHeight + headerHeight]);
  });

  it("adds the overscan on both sides", () => {
    const layout = layoutResults(groups, new Set());
    const shown = rowsInView(layout, headerHeight + 4 * lineHeight, lineHeight, lineHeight);
    expect(names(shown.rows)).toEqual(["lib/f0.dart:4", "lib/f0.dart:5", "lib/f0.dart:6"]);
  });

  it("scrolls a list taller than the cap in proportion, to its last line", () => {
    // 400,000 hits in 1,000 files: more pixels than a page lays out.
    const large = groupResults(files(1000, 400));
    const layout = layoutResults(large, new Set());
    expect(layout.height).toBeGreaterThan(maxScrollHeight);
    const view = 600;

    const top = rowsInView(layout, 0, view, 0);
    expect(top.scrollHeight).toBe(maxScrollHeight);
    expect(names(top.rows).slice(0, 2)).toEqual(["lib/f0.dart", "lib/f0.dart:1"]);

    const middle = rowsInView(layout, (maxScrollHeight - view) / 2, view, 0);
    expect(names(middle.rows)).toContain("lib/f499.dart:400");

    const end = rowsInView(layout, maxScrollHeight, view, 0);
    const last = end.rows[end.rows.length - 1];
    expect(names([last])).toEqual(["lib/f999.dart:400"]);
    expect(last.top).toBe(maxScrollHeight - lineHeight);
    expect(end.rows.length).toBe(view / lineHeight);
  });

  it("shows nothing for no results", () => {
    const shown = rowsInView(layoutResults([], new Set()), 0, 600, 100);
    expect(shown).toEqual({ scrollHeight: 0, rows: [] });
  });
});
