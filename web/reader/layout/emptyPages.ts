// A book may open on a page that shows nothing: a blank leaf, an empty section before the cover or
// the title page. The first page the reader shows has the book's content, so it turns past such
// pages, a few at most.

/** The most empty pages turned past when a book is shown. */
export const MAX_EMPTY_LEADING_PAGES = 4;

const DRAWN_ELEMENTS = "img, svg, video, canvas, object, embed, image, math, iframe";

/** An image that has loaded and shows nothing (a broken one) does not count; one still loading does. */
const drawsSomething = (element: Element) => {
  const image = element as HTMLImageElement;
  if (element.localName !== "img" || !image.complete) return true;
  return image.naturalWidth > 0;
};

/** Whether the visible range of a page shows text or a drawn element; true when it is unknown. */
export function showsContent(range: Range | null | undefined): boolean {
  if (!range) return true;
  if (/\S/.test(range.toString())) return true;
  const doc = range.startContainer?.ownerDocument;
  if (!doc) return true;
  for (const element of doc.querySelectorAll(DRAWN_ELEMENTS)) {
    if (range.intersectsNode(element) && drawsSomething(element)) return true;
  }
  return false;
}

interface TurningView {
  lastLocation?: { range?: Range | null } | null;
  renderer: { next(): Promise<void>; readonly atEnd?: boolean; getAttribute?(name: string): string | null };
}

/**
 * Turns forward while the page on screen shows nothing, at most MAX_EMPTY_LEADING_PAGES times.
 * Pages only: in the scrolled layout a blank leaf is scrolled past like the rest.
 */
export async function turnPastEmptyPages(view: TurningView, isOpen: () => boolean): Promise<void> {
  if (view.renderer.getAttribute?.("flow") === "scrolled") return;
  for (let turned = 0; turned < MAX_EMPTY_LEADING_PAGES; turned += 1) {
    if (!isOpen() || view.renderer.atEnd || showsContent(view.lastLocation?.range)) return;
    await view.renderer.next();
  }
}
