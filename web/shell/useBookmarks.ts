// The shell's side of the open library book's bookmarks: loading them with the book, adding one
// at the current position titled by the contents entry or the percentage, jumping and removing.
// A result that arrives after its book was closed or replaced leaves the list alone.
import { useState } from "react";
import type { BookmarkService, ReaderSession } from "../reader";
import type { BookId, Bookmark, ReadingLocator } from "../shared/types";
import { makeReadingLocator } from "../shared/readingLocator";
import { bookmarkLabel, sortBookmarks } from "./readerRecords";
import { requireSession } from "./OpenBook";

const NO_POSITION_MESSAGE = "Aguarde a posição atual do livro ficar disponível.";
const OTHER_BOOK_MESSAGE = "Este marcador pertence a outro livro.";

export interface BookmarksContext {
  session(): ReaderSession | null;
  /** The open library book's id; null with no book or a preview. */
  libraryBookId(): BookId | null;
}

export interface Bookmarks {
  bookmarks: Bookmark[];
  load(bookId: BookId): Promise<void>;
  reset(): void;
  /** Adds one at the open book's latest position (null until the reader has reported one). */
  handleAddBookmark(locator: ReadingLocator | null, tocLabel: string | null): Promise<void>;
  handleNavigateBookmark(bookmark: Bookmark): Promise<void>;
  handleDeleteBookmark(bookmark: Bookmark): Promise<void>;
}

export function useBookmarks(
  bookmarkService: Pick<BookmarkService, "list" | "save" | "delete">,
  context: BookmarksContext & { clearAnnotationPopover(): void },
): Bookmarks {
  const [bookmarks, setBookmarks] = useState<Bookmark[]>([]);

  async function load(bookId: BookId) {
    // already ordered by progress, then creation time
    setBookmarks(await bookmarkService.list(bookId));
  }

  async function handleAddBookmark(locator: ReadingLocator | null, tocLabel: string | null) {
    const bookId = context.libraryBookId();
    if (bookId === null || locator === null) throw new Error(NO_POSITION_MESSAGE);
    const label = bookmarkLabel(tocLabel, locator.progress);
    const saved = await bookmarkService.save(bookId, locator, label);
    if (context.libraryBookId() !== bookId) return;
    setBookmarks((list) => sortBookmarks([...list.filter((bookmark) => bookmark.cfi !== saved.cfi), saved]));
  }

  async function handleNavigateBookmark(bookmark: Bookmark) {
    if (context.libraryBookId() !== bookmark.bookId) throw new Error(OTHER_BOOK_MESSAGE);
    const session = requireSession(context.session);
    context.clearAnnotationPopover();
    await session.goToLocation(makeReadingLocator(bookmark.cfi, bookmark.progress));
    // the menu closes on the jump: the focus goes where the user now reads
    session.focus();
  }

  async function handleDeleteBookmark(bookmark: Bookmark) {
    if (context.libraryBookId() !== bookmark.bookId) throw new Error(OTHER_BOOK_MESSAGE);
    await bookmarkService.delete(bookmark);
    if (context.libraryBookId() === bookmark.bookId) {
      setBookmarks((list) => list.filter((item) => item.id !== bookmark.id));
    }
  }

  return {
    bookmarks,
    load,
    reset: () => setBookmarks([]),
    handleAddBookmark,
    handleNavigateBookmark,
    handleDeleteBookmark,
  };
}
