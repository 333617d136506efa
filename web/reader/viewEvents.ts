// The open view's events turned into the shell's callbacks: the place read, each section as it
// loads (its stated language, its links, keys and pointer), highlights drawn and pressed, and the
// text selected.
import { highlightColorFor } from "./book/bookStyles";
import { getTocItemHref } from "./book/toc";
import { guardBookLinks } from "./content/bookLinks";
import { restoreStatedLanguage, type StatedLanguage } from "./content/sectionDocuments";
import type { BookView, ViewAnnotation } from "foliate-js/view.js";
import type { HighlightDrawer } from "foliate-js/overlayer.js";
import { mapRectToPage } from "./pageRect";
import { locatorFromRelocate, outsideReadingOrder, relocatedSection } from "./readerPositions";
import type { ReaderAnnotation, ReaderOpenOptions, TocIndex } from "./readerTypes";
import { isCfiText, makeReadingLocator } from "../shared/readingLocator";
import { startsOnPage, type KeptPlace } from "./layout/keptPlace";

export const toViewAnnotation = (annotation: ReaderAnnotation): ViewAnnotation => ({
  value: annotation.cfi,
  color: annotation.color,
});

/** What of the open book the events read; `readingProgress` they also keep. */
export interface ViewEventsBook {
  view: BookView;
  options: ReaderOpenOptions;
  toc: TocIndex;
  highlights: ReadonlyMap<string, ReaderAnnotation>;
  drawHighlight: HighlightDrawer;
  /** The `lang` and `dir` each section document stated before the view filled them in. */
  statedLanguage: WeakMap<Document, StatedLanguage>;
  /** The progress of the last place in the reading order, kept while a non-linear section shows. */
  readingProgress: number | null;
  /** Keeps the place on screen while the book is laid out again. */
  place: KeptPlace | null;
  /** The CFI of the position last reported; the events keep it. */
  reportedCfi: string | null;
}

export interface ViewEventsControl {
  /** Whether this book is still the one open. */
  isOpen(): boolean;
  followLink(href: string): Promise<void>;
  onKeydown(event: KeyboardEvent): void;
}

export function attachViewEvents(book: ViewEventsBook, control: ViewEventsControl): void {
  const { view, options } = book;

  view.addEventListener("relocate", (event) => {
    const detail = (event as CustomEvent).detail;
    let relocated = locatorFromRelocate(detail);
    // the same place laid out again (a new text size, a resize, a picture that arrived): the
    // reading position keeps its CFI, and takes the progress of the new layout
    if (relocated && book.reportedCfi !== null && book.place?.relaidOut && reportedPlaceShown(book, detail)) {
      relocated = makeReadingLocator(book.reportedCfi, relocated.progress);
    }
    if (relocated) {
      book.reportedCfi = relocated.value;
      const nonLinear = view.book.sections[relocatedSection(detail)]?.linear === "no";
      if (!nonLinear) book.readingProgress = relocated.progress;
      options.onLocationChange?.(nonLinear ? outsideReadingOrder(relocated, book.readingProgress) : relocated);
    }
    const href = getTocItemHref(detail);
    options.onTocItemChange?.(href === null ? null : (book.toc.itemIdsByHref.get(href) ?? null));
  });

  view.addEventListener("load", (event) => {
    const { doc, index } = (event as CustomEvent<{ doc: Document; index: number }>).detail;
    const stated = book.statedLanguage.get(doc);
    if (stated) restoreStatedLanguage(doc, stated);
    guardBookLinks(doc, { book: view.book, goTo: (href) => control.followLink(href) }, index);
    doc.addEventListener("keydown", (keyEvent) => control.onKeydown(keyEvent));
    doc.addEventListener("pointerdown", () => options.onReaderInteraction?.());
    doc.addEventListener("pointerup", () => {
      setTimeout(() => reportSelection(book, control, doc, index), 0);
    });
  });

  view.addEventListener("create-overlay", (event) => {
    const { index } = (event as CustomEvent<{ index: number }>).detail;
    for (const highlight of book.highlights.values()) {
      if (highlight.sectionIndex !== index) continue;
      view.addAnnotation(toViewAnnotation(highlight)).catch((error: unknown) => {
        console.warn("Não foi possível redesenhar uma marcação.", error);
      });
    }
  });

  view.addEventListener("draw-annotation", (event) => {
    const { draw, annotation } = (
      event as CustomEvent<{ draw: (drawer: HighlightDrawer, options: { color: string }) => void; annotation: ViewAnnotation }>
    ).detail;
    draw(book.drawHighlight, { color: highlightColorFor(annotation?.color) });
  });

  view.addEventListener("show-annotation", (event) => {
    const { value, range } = (event as CustomEvent<{ value: string; range: Range }>).detail;
    if (!book.highlights.has(value)) return;
    const doc = range?.startContainer?.ownerDocument;
    if (!doc) return;
    options.onAnnotationActivate?.({ cfi: value, rect: mapRectToPage(doc, range) });
  });
}

/** Whether the text that began the page last reported is on the page the view now shows. */
function reportedPlaceShown(book: ViewEventsBook, detail: { range?: unknown } | null): boolean {
  const { view, reportedCfi } = book;
  const shown = detail?.range as Range | undefined;
  const doc = shown?.startContainer?.ownerDocument;
  if (reportedCfi === null || !doc) return false;
  try {
    const resolved = view.resolveNavigation(reportedCfi);
    if (!resolved || resolved.index !== relocatedSection(detail)) return false;
    const place = resolved.anchor?.(doc);
    if (place && typeof (place as Range).comparePoint === "function") return startsOnPage(place as Range, shown);
    if (!place || typeof (place as Node).nodeType !== "number") return false;
    const range = doc.createRange();
    range.setStartBefore(place as Node);
    return startsOnPage(range, shown);
  } catch {
    return false;
  }
}

function reportSelection(book: ViewEventsBook, control: ViewEventsControl, doc: Document, index: number): void {
  const { view, options } = book;
  if (!control.isOpen()) return;
  const selection = doc.getSelection();
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return;
  const text = selection.toString().replace(/\s+/g, " ").trim();
  if (!text) return;
  const range = selection.getRangeAt(0).cloneRange();
  const cfi = view.getCFI(index, range);
  if (!isCfiText(cfi)) return;
  options.onTextSelection?.({ cfi, sectionIndex: index, text, rect: mapRectToPage(doc, range) });
}
