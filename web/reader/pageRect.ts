// Rectangles of ranges inside the book's frames, moved into the top-level page's viewport.
import type { PageRect } from "./readerTypes";

export function mapRectToPage(doc: Document, range: Range): PageRect {
  const rects = Array.from(range.getClientRects()).filter((rect) => rect.width > 0 && rect.height > 0);
  const chosen = rects.at(-1) ?? range.getBoundingClientRect();
  let left = chosen.left;
  let top = chosen.top;
  let current: Document | null = doc;
  while (current) {
    const frame: Element | null = current.defaultView?.frameElement ?? null;
    if (!frame) break;
    const frameRect = frame.getBoundingClientRect();
    left += frameRect.left;
    top += frameRect.top;
    current = frame.ownerDocument;
  }
  const { width, height } = chosen;
  return { top, right: left + width, bottom: top + height, left, width, height };
}
