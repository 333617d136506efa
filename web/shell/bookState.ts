// Everything the shell knows about the open book, as one record with one empty value: every
// flow that leaves a book (close, failed opening, the next opening) resets it whole.
import type { ReadingLocator } from "../shared/types";
import type { PaginationInfo, TocItem } from "../reader";

export const DEFAULT_TITLE = "LUMENPAGE";

export interface BookState {
  /** The title in the reader header. */
  title: string;
  /** The title's writing direction as the package states it; null lets the text decide. */
  titleDir: "ltr" | "rtl" | "auto" | null;
  /** How the book's pages progress, which names the header's arrows. */
  progression: "ltr" | "rtl";
  tocItems: TocItem[];
  activeTocItemId: string | null;
  pagination: PaginationInfo | null;
  /** Last position of the open library book; its progress (0..1) is the header's progress bar. */
  currentLocator: ReadingLocator | null;
  canGoBack: boolean;
}

/** The open library book's progress, 0..1; 0 before its first position and for a preview. */
export const progressOf = (book: BookState): number => book.currentLocator?.progress ?? 0;

export const EMPTY_BOOK_STATE: BookState = {
  title: DEFAULT_TITLE,
  titleDir: null,
  progression: "ltr",
  tocItems: [],
  activeTocItemId: null,
  pagination: null,
  currentLocator: null,
  canGoBack: false,
};
