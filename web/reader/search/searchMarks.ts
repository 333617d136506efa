// The marks of a search on the page. The view marks every match of a section it reports at once,
// each mark placed and drawn in the same task: the 500 matches of a very common word in the
// section on screen held the page for most of a second. The marks are made in the order asked (a
// removal after the mark it removes), a few at a time, the page answering and drawing between
// them as it does while the search reads (`SearchPacer`).
import { SearchPacer } from "./searchPacer";

/** The view's own prefix of a search mark's value. */
const SEARCH_MARK_PREFIX = "foliate-search:";

interface MarkedView {
  addAnnotation(annotation: { value: string }, remove?: boolean): Promise<unknown>;
}

interface Mark {
  annotation: { value: string };
  remove: boolean | undefined;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

/**
 * Makes the view's search marks, and their removals, through a paced queue; every other
 * annotation goes on as it did. Once `isOpen` is false the marks left are dropped.
 */
export function paceSearchMarks(view: MarkedView, isOpen: () => boolean): void {
  const add = view.addAnnotation.bind(view);
  const queue: Mark[] = [];
  let draining = false;
  const drain = async () => {
    draining = true;
    const pacer = new SearchPacer();
    try {
      for (let mark = queue.shift(); mark; mark = queue.shift()) {
        // each mark is placed and drawn before the time is read: that is its work
        await (isOpen() ? add(mark.annotation, mark.remove) : Promise.resolve(undefined)).then(mark.resolve, mark.reject);
        await pacer.breathe();
      }
    } finally {
      draining = false;
    }
  };
  view.addAnnotation = (annotation, remove) => {
    if (typeof annotation?.value !== "string" || !annotation.value.startsWith(SEARCH_MARK_PREFIX)) return add(annotation, remove);
    return new Promise((resolve, reject) => {
      queue.push({ annotation, remove, resolve, reject });
      if (!draining) void drain();
    });
  };
}
