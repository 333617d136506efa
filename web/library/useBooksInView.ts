// Which cards of the grid are in view (or about to be), for the covers to be read in that order.
import { useCallback, useEffect, useRef, type RefCallback } from "react";
import type { BookId } from "../shared/types";

/** How far beyond the visible area a card counts as in view: about one screen. */
const LOOK_AHEAD = "100% 0px";

export function useBooksInView(onChange: ((ids: BookId[]) => void) | undefined): (id: BookId) => RefCallback<HTMLElement> {
  const report = useRef(onChange);
  report.current = onChange;
  const state = useRef<{
    observer: IntersectionObserver | null;
    bookOf: WeakMap<Element, BookId>;
    inView: Set<BookId>;
    refs: Map<BookId, RefCallback<HTMLElement>>;
    cards: Set<HTMLElement>;
  } | null>(null);
  if (state.current === null) {
    state.current = { observer: null, bookOf: new WeakMap(), inView: new Set(), refs: new Map(), cards: new Set() };
  }
  const tracked = state.current;

  useEffect(() => {
    if (typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const id = tracked.bookOf.get(entry.target);
          if (id === undefined) continue;
          if (entry.isIntersecting) tracked.inView.add(id);
          else tracked.inView.delete(id);
        }
        report.current?.([...tracked.inView]);
      },
      { rootMargin: LOOK_AHEAD },
    );
    tracked.observer = observer;
    for (const card of tracked.cards) observer.observe(card);
    return () => {
      observer.disconnect();
      tracked.observer = null;
      tracked.inView.clear();
    };
  }, [tracked]);

  // one callback per book, kept, so that a card that renders again is not observed anew; the
  // function itself is kept too, so that a memoised grid is not rendered again for it
  return useCallback((id: BookId) => {
    let ref = tracked.refs.get(id);
    if (!ref) {
      ref = (card) => {
        if (!card) return;
        tracked.bookOf.set(card, id);
        tracked.cards.add(card);
        tracked.observer?.observe(card);
        return () => {
          tracked.observer?.unobserve(card);
          tracked.cards.delete(card);
          tracked.inView.delete(id);
          tracked.refs.delete(id);
        };
      };
      tracked.refs.set(id, ref);
    }
    return ref;
  }, [tracked]);
}
