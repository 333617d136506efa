// The place the reader keeps while the book is laid out again (a new text size, font or layout, a
// resize, a picture or a font that arrives). foliate's paginator anchors its page to what it last
// moved to: after a turn or a scroll, the text on screen; after a jump to a fraction (a
// percentage, or the last page of the section before on a turn back), that fraction of the
// section, which a new text size moves to other text. Such a place is anchored to the text it
// shows, through the renderer's own `scrollToAnchor`. And a new layout of the same place does not
// move the reading position while the text that began the page is still on screen.

import type { BookRenderer } from "foliate-js/view.js";

/** What of the renderer the kept place uses. */
export type AnchoredRenderer = HTMLElement & Pick<BookRenderer, "scrollToAnchor">;

interface RelocateDetail {
  reason?: unknown;
  range?: unknown;
}

const isRange = (value: unknown): value is Range =>
  typeof value === "object" && value !== null && typeof (value as Range).comparePoint === "function";

export class KeptPlace {
  /** The reason of the renderer's last relocate ("page", "navigation", "anchor", ...). */
  private reason: unknown = null;
  /** The text on screen since the last move that reached a place by a fraction, else null. */
  private reached: Range | null = null;

  constructor(private readonly renderer: AnchoredRenderer) {
    // the capture phase at the view's root runs ahead of the view's own listener
    renderer.getRootNode().addEventListener("relocate", (event) => this.note(event), { capture: true });
  }

  /** Whether the last relocate was a new layout of the place already shown, not a move. */
  get relaidOut(): boolean {
    return this.reason === "anchor";
  }

  /**
   * Runs a move that may end at a fraction of a section (a jump to a percentage, a turn into
   * another section), then anchors the renderer to the text it shows there.
   */
  async keep<T>(move: () => Promise<T>): Promise<T> {
    this.reached = null;
    const result = await move();
    const shown = this.reached;
    this.reached = null;
    if (shown && typeof this.renderer.scrollToAnchor === "function") await this.renderer.scrollToAnchor(shown);
    return result;
  }

  private note(event: Event): void {
    if (event.target !== this.renderer) return;
    const { reason, range } = (event as CustomEvent<RelocateDetail | null>).detail ?? {};
    this.reason = reason;
    if (reason === "navigation") this.reached = isRange(range) ? range : null;
    else if (reason === "anchor") this.reached &&= isRange(range) ? range : null;
    else this.reached = null;
  }
}

/** Whether the start of `place` lies on the page whose visible range is `shown`. */
export function startsOnPage(place: Range | null | undefined, shown: unknown): boolean {
  if (!place || !isRange(shown)) return false;
  try {
    return shown.comparePoint(place.startContainer, place.startOffset) === 0;
  } catch {
    // another document: the place is not on this page
    return false;
  }
}
