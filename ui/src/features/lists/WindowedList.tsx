import { useEffect, useRef, useState } from "react";
import type { HTMLAttributes, ReactNode } from "react";

import { rowsInView } from "../../base/windowedRows";
import type { RowsLayout } from "../../base/windowedRows";
import "./WindowedList.css";

// Rows drawn beyond either edge of the view, so that a short scroll shows no gap.
const defaultOverscan = 240;
// Until the list has been laid out (and where nothing is, as in tests), a view this tall.
const assumedViewHeight = 800;

interface WindowedListProps<Row> extends Omit<HTMLAttributes<HTMLDivElement>, "onScroll"> {
  layout: RowsLayout<Row>;
  // One row, placed at `top` of the scrolled content (its own style sets `top` and height).
  renderRow: (row: Row, top: number) => ReactNode;
  overscan?: number;
}

// A scrolled list that has only the rows in view in the page, so that a list of any length
// scrolls as a short one does. The element scrolls; its rows sit at fixed places in a box as
// tall as the whole list.
export function WindowedList<Row>({
  layout,
  renderRow,
  overscan = defaultOverscan,
  className,
  ...attributes
}: WindowedListProps<Row>) {
  const listRef = useRef<HTMLDivElement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(assumedViewHeight);

  useEffect(() => {
    const list = listRef.current;
    if (!list || typeof ResizeObserver === "undefined") {
      return;
    }
    const measure = () => setViewHeight(list.clientHeight || assumedViewHeight);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(list);
    return () => observer.disconnect();
  }, []);

  const view = rowsInView(layout, scrollTop, viewHeight, overscan);
  return (
    <div
      {...attributes}
      ref={listRef}
      className={className ? `windowed-list ${className}` : "windowed-list"}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <div className="windowed-list-content" style={{ height: view.scrollHeight }}>
        {view.rows.map(({ row, top }) => renderRow(row, top))}
      </div>
    </div>
  );
}
