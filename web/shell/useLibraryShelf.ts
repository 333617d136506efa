// The library's books and their cover object URLs: the one owner of both. The list shows as soon
// as its rows are read; the covers fill in afterwards through the cover shelf, which keeps a
// cover whose stored path is unchanged and revokes the URLs of books that left the list, of a
// removed book, and all of them when the shell goes away.
import { useEffect, useRef, useState } from "react";
import type { Book, BookId } from "../shared/types";
import { type LibraryService, type DialogService, CoverShelf } from "../library";
import { composeBanner } from "../shared/errorMessage";

export type ShelfLibrary = Pick<LibraryService, "listBooks" | "createCoverUrl" | "setFavorite" | "removeBook">;

export interface ShelfServices {
  libraryService: ShelfLibrary;
  dialogService: Pick<DialogService, "confirmBookRemoval">;
}

export interface LibraryShelf {
  books: Book[];
  coverUrls: Map<BookId, string>;
  favoriteBusyId: BookId | null;
  removingBookId: BookId | null;
  /**
   * Reloads the books, then their covers as they arrive; a failure leaves everything as it was.
   * `rereadCovers` reads every cover again (the library's files were replaced).
   */
  refresh(options?: { rereadCovers?: boolean }): Promise<void>;
  /** The books whose cards are in view: their covers are read first. */
  showCoversOf(ids: BookId[]): void;
  toggleFavorite(book: Book): Promise<void>;
  /** Asks first; does nothing while `busy` or while another removal runs. */
  remove(book: Book, busy: boolean): Promise<void>;
}

export function useLibraryShelf(
  { libraryService, dialogService }: ShelfServices,
  setErrorBanner: (banner: string | null) => void,
): LibraryShelf {
  const [books, setBooks] = useState<Book[]>([]);
  const [coverUrls, setCoverUrls] = useState<Map<BookId, string>>(() => new Map());
  const [favoriteBusyId, setFavoriteBusyId] = useState<BookId | null>(null);
  const [removingBookId, setRemovingBookId] = useState<BookId | null>(null);
  const covers = useRef<CoverShelf | null>(null);
  const latestRefresh = useRef(0);

  async function refresh({ rereadCovers = false } = {}) {
    const ticket = ++latestRefresh.current;
    const list = await libraryService.listBooks();
    // a refresh that started later has the newer list; and nobody shows a list once the shell is gone
    const shelf = covers.current;
    if (ticket !== latestRefresh.current || !shelf) return;
    setBooks(list);
    if (rereadCovers) shelf.clear();
    shelf.show(list);
  }

  function showCoversOf(ids: BookId[]) {
    covers.current?.setInView(ids);
  }

  async function toggleFavorite(book: Book) {
    if (favoriteBusyId !== null) return;
    const previous = book.isFavorite;
    const value = !previous;
    const setFlag = (flag: boolean) =>
      setBooks((list) => list.map((item) => (item.id === book.id ? { ...item, isFavorite: flag } : item)));
    setFavoriteBusyId(book.id);
    setFlag(value);
    try {
      await libraryService.setFavorite(book.id, value);
    } catch (error) {
      setFlag(previous);
      setErrorBanner(composeBanner("Não foi possível atualizar o favorito.", error));
    } finally {
      setFavoriteBusyId(null);
    }
  }

  async function remove(book: Book, busy: boolean) {
    if (removingBookId !== null || busy) return;
    try {
      const confirmed = await dialogService.confirmBookRemoval(book.title);
      if (!confirmed) return;
      setRemovingBookId(book.id);
      setErrorBanner(null);
      const result = await libraryService.removeBook(book);
      covers.current?.forget(book.id);
      setBooks((list) => list.filter((item) => item.id !== book.id));
      if (!result.cleanupComplete) {
        setErrorBanner("O livro foi removido da biblioteca, mas alguns arquivos internos não puderam ser limpos.");
      }
    } catch (error) {
      setErrorBanner(composeBanner("Não foi possível remover o livro.", error));
    } finally {
      setRemovingBookId(null);
    }
  }

  useEffect(() => {
    const shelf = new CoverShelf((book) => libraryService.createCoverUrl(book), setCoverUrls);
    covers.current = shelf;
    return () => {
      covers.current = null;
      shelf.dispose();
    };
    // one shelf per mount; the library service is the page's single instance
    // oxlint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return { books, coverUrls, favoriteBusyId, removingBookId, refresh, showCoversOf, toggleFavorite, remove };
}
