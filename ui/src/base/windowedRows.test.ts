import { describe, expect, it } from "vitest";

import { maxScrollHeight, rowsInView, uniformRows } from "./windowedRows";

const items = (count: number) => Array.from({ length: count }, (_, index) => index);

describe("rowsInView over rows of one height", () => {
  it.each([
    // A view of 10 rows and 3 rows of overscan either side.
    { count: 10, scrollTop: 0, first: 0, last: 9 },
    { count: 1000, scrollTop: 0, first: 0, last: 12 },
    { count: 1000, scrollTop: 300, first: 7, last: 22 },
    // Scrolled past the end: the last screen.
    { count: 1000, scrollTop: 1e9, first: 987, last: 999 },
  ])("$count rows scrolled to $scrollTop", ({ count, scrollTop, first, last }) => {
    const view = rowsInView(uniformRows(items(count), 30), scrollTop, 300, 90);
    const drawn = view.rows.map(({ row }) => row);
    expect(drawn[0]).toBe(first);
    expect(drawn[drawn.length - 1]).toBe(last);
    expect(view.scrollHeight).toBe(count * 30);
    // Rows follow one another without gaps.
    view.rows.forEach(({ top }, index) => {
      if (index > 0) {
        expect(top - view.rows[index - 1].top).toBe(30);
      }
    });
  });

  it("scrolls a list taller than the cap in proportion and reaches both ends", () => {
    const count = 1_000_000;
    const layout = uniformRows(items(count), 30);
    const viewHeight = 600;
    const top = rowsInView(layout, 0, viewHeight, 0);
    expect(top.scrollHeight).toBe(maxScrollHeight);
    expect(top.rows[0]).toEqual({ row: 0, top: 0 });
    const bottom = rowsInView(layout, maxScrollHeight - viewHeight, viewHeight, 0);
    const lastRow = bottom.rows[bottom.rows.length - 1];
    expect(lastRow.row).toBe(count - 1);
    // The last row ends at the bottom of the view.
    expect(lastRow.top + 30).toBeCloseTo(maxScrollHeight, 6);
    const middle = rowsInView(layout, (maxScrollHeight - viewHeight) / 2, viewHeight, 0);
    expect(middle.rows[0].row).toBeGreaterThan(count / 2 - 20);
    expect(middle.rows[0].row).toBeLessThan(count / 2 + 20);
  });
});
