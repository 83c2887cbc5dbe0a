// Long lists as rows at known places, so that only the rows in view need to exist in the page:
// a list may hold hundreds of thousands of rows (a folder, the changes of a repository, the
// hits of a search).

// Browsers stop laying out far below this height; a longer list is scrolled in proportion.
export const maxScrollHeight = 8_000_000;

export interface PlacedRow<Row> {
  row: Row;
  // The row's top in the list's own (unscaled) height.
  top: number;
}

export interface RowsLayout<Row> {
  // The list's own height.
  height: number;
  // The rows that meet the band from `from` to `to` of the list's own height, in order.
  rowsBetween: (from: number, to: number) => PlacedRow<Row>[];
}

export interface ListWindow<Row> {
  // The height of the scrolled content: the list's own, or the cap for a longer list.
  scrollHeight: number;
  // The rows that meet the view (and `overscan` pixels on either side), each with its top in
  // the scrolled content.
  rows: PlacedRow<Row>[];
}

// The rows to show for a view of `viewHeight` pixels scrolled down by `scrollTop`.
export function rowsInView<Row>(
  layout: RowsLayout<Row>,
  scrollTop: number,
  viewHeight: number,
  overscan: number,
): ListWindow<Row> {
  const scrollHeight = Math.min(layout.height, maxScrollHeight);
  const scrollRange = Math.max(scrollHeight - viewHeight, 0);
  const top = Math.min(Math.max(scrollTop, 0), scrollRange);
  // Past the cap, a scrolled pixel moves more than one pixel of the list.
  const offset =
    scrollHeight < layout.height && scrollRange > 0
      ? (top * (layout.height - viewHeight)) / scrollRange
      : top;
  const rows = layout.rowsBetween(offset - overscan, offset + viewHeight + overscan);
  return {
    scrollHeight,
    rows: rows.map(({ row, top: listTop }) => ({ row, top: listTop - offset + top })),
  };
}

// Rows of one height, one for each item.
export function uniformRows<Row>(items: readonly Row[], rowHeight: number): RowsLayout<Row> {
  return {
    height: items.length * rowHeight,
    rowsBetween: (from, to) => {
      const first = Math.max(Math.floor(from / rowHeight), 0);
      const last = Math.min(Math.ceil(to / rowHeight), items.length);
      const rows: PlacedRow<Row>[] = [];
      for (let index = first; index < last; index += 1) {
        rows.push({ row: items[index], top: index * rowHeight });
      }
      return rows;
    },
  };
}
