// Which cards of the library grid are mounted. A library of thousands would otherwise hold a
// card of markup, style and layout per book: only the rows in and near the scroller's view are
// mounted, and the rows above and below are kept as the grid's padding, so the scrollbar and
// the page's height stay those of the whole list. Until the grid has been laid out once (and
// where nothing is laid out at all), every card is mounted, a few hundred a frame.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";

/** Cards mounted before the grid's first layout (about a screen's worth: the first layout of
 * each card costs); more follow a frame at a time. */
const FIRST_CARDS = 24;
const CARDS_PER_FRAME = 300;
/** Rows mounted beyond each edge of the view. */
const OVERSCAN_ROWS = 3;

export interface GridWindow {
  /** The cards `[start, end)` of the list are mounted. */
  start: number;
  end: number;
  /** Pixels that stand in for the rows before and after them. */
  spaceBefore: number;
  spaceAfter: number;
}

interface Measure {
  columns: number;
  /** A card's height and the gap below it. */
  rowStride: number;
  /** Where the grid's first row starts in the scroller's content. */
  offset: number;
}

const nextFrame = (step: () => void): (() => void) => {
  if (typeof requestAnimationFrame === "function") {
    const frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }
  const timer = setTimeout(step, 16);
  return () => clearTimeout(timer);
};

function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return null;
}

/**
 * Where `element` lies in the content of `scroller`, from layout alone (the library's entrance
 * moves and scales it); from the boxes on screen where the scroller is not an offset parent.
 */
function topWithin(element: HTMLElement, scroller: HTMLElement): number {
  let top = 0;
  for (let node = element; node !== scroller; node = node.offsetParent as HTMLElement) {
    if (!node.offsetParent) {
      return element.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    }
    top += node.offsetTop;
  }
  return top;
}

function measure(grid: HTMLElement, scroller: HTMLElement, spaceBefore: number): Measure | null {
  const card = grid.firstElementChild as HTMLElement | null;
  if (!card) return null;
  const style = getComputedStyle(grid);
  const columns = style.gridTemplateColumns.split(" ").filter(Boolean).length;
  // the used height, fractions kept (a rounded one would drift over thousands of rows); the
  // page's boxes are border-box
  const height = parseFloat(getComputedStyle(card).height) || 0;
  if (columns === 0 || height <= 0) return null;
  const rowStride = height + (parseFloat(style.rowGap) || 0);
  // the padding holds the space of the rows before the first mounted one
  const offset = topWithin(grid, scroller) + (parseFloat(style.paddingTop) || 0) - spaceBefore;
  return { columns, rowStride, offset };
}

/**
 * Which of `total` cards to mount in `grid` (the element, once mounted); `view` names the list
 * shown, and a new one is mounted again from its first cards until the grid is laid out.
 */
export function useGridWindow(grid: HTMLElement | null, total: number, view: string): GridWindow {
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [layout, setLayout] = useState<Measure | null>(null);
  const [shown, setShown] = useState({ view, count: FIRST_CARDS });
  const spaceBefore = useRef(0);

  let count = shown.count;
  if (shown.view !== view) {
    count = FIRST_CARDS;
    setShown({ view, count });
  }

  // the columns and the row height follow the window's width; the grid's place, what is above it
  // (inside the grid's own section or beside it, such as the shell's banner before the library)
  useLayoutEffect(() => {
    const scrolling = grid ? scrollerOf(grid) : null;
    setScroller(scrolling);
    if (!grid || !scrolling || typeof ResizeObserver === "undefined") return;
    const update = () =>
      setLayout((current) => {
        const next = measure(grid, scrolling, spaceBefore.current);
        if (!next) return current;
        const same =
          current !== null &&
          current.columns === next.columns &&
          current.rowStride === next.rowStride &&
          Math.abs(current.offset - next.offset) < 1;
        return same ? current : next;
      });
    update();
    const observer = new ResizeObserver(update);
    observer.observe(grid);
    for (let node = grid.parentElement; node && node !== scrolling; node = node.parentElement) {
      observer.observe(node);
    }
    return () => observer.disconnect();
  }, [grid]);

  const columns = layout?.columns ?? 1;
  const rows = layout ? Math.ceil(total / columns) : 0;
  const virtualizer = useVirtualizer({
    count: rows,
    enabled: layout !== null && scroller !== null,
    getScrollElement: () => scroller,
    estimateSize: () => layout?.rowStride ?? 1,
    scrollMargin: layout?.offset ?? 0,
    overscan: OVERSCAN_ROWS,
    useFlushSync: false,
  });

  // the rows' size is an estimate to the virtualizer, kept until it is told to measure again
  const rowStride = layout?.rowStride;
  useLayoutEffect(() => {
    if (rowStride !== undefined) virtualizer.measure();
  }, [virtualizer, rowStride]);

  useEffect(() => {
    if (layout || count >= total) return;
    return nextFrame(() =>
      setShown((current) => (current.view === view ? { view, count: current.count + CARDS_PER_FRAME } : current)),
    );
  }, [layout, count, total, view]);

  const items = virtualizer.getVirtualItems();
  let mounted: GridWindow;
  if (!layout || items.length === 0) {
    mounted = { start: 0, end: Math.min(count, total), spaceBefore: 0, spaceAfter: 0 };
  } else {
    const first = items[0].index;
    const last = items[items.length - 1].index;
    mounted = {
      start: first * columns,
      end: Math.min(total, (last + 1) * columns),
      spaceBefore: first * layout.rowStride,
      spaceAfter: Math.max(0, rows - 1 - last) * layout.rowStride,
    };
  }
  useLayoutEffect(() => {
    spaceBefore.current = mounted.spaceBefore;
  });
  return mounted;
}
