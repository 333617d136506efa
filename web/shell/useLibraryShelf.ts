// The library's books and their cover object URLs: the one owner of both. Every URL it issued is
// revoked when the list is reloaded, when its book is removed and when the shell goes away.
import { useEffect, useRef, useState } from "react";
import type { Book, BookId } from "../shared/types";
import type { LibraryService } from "../library/LibraryService";
import type { DialogService } from "../library/DialogService";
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
  /** Reloads the books and their covers; a failure leaves everything as it was. */
  refresh(): Promise<void>;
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
  const issuedCoverUrls = useRef(new Map<BookId, string>());
  const mounted = useRef(false);

  function revokeIssuedCoverUrls() {
    for (const url of issuedCoverUrls.current.values()) URL.revokeObjectURL(url);
    issuedCoverUrls.current = new Map();
  }

  async function refresh() {
    const list = await libraryService.listBooks();
    const urls = await Promise.all(list.map((book) => libraryService.createCoverUrl(book)));
    const next = new Map<BookId, string>();
    list.forEach((book, index) => {
      const url = urls[index];
      if (url !== null) next.set(book.id, url);
    });
    if (!mounted.current) {
      // Nobody would ever revoke these once the shell is gone.
      for (const url of next.values()) URL.revokeObjectURL(url);
      return;
    }
    revokeIssuedCoverUrls();
    issuedCoverUrls.current = next;
    setCoverUrls(new Map(next));
    setBooks(list);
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

  function dropCover(bookId: BookId) {
    const url = issuedCoverUrls.current.get(bookId);
    if (url !== undefined) {
      URL.revokeObjectURL(url);
      issuedCoverUrls.current.delete(bookId);
    }
    setCoverUrls((map) => {
      const next = new Map(map);
      next.delete(bookId);
      return next;
    });
  }

  async function remove(book: Book, busy: boolean) {
    if (removingBookId !== null || busy) return;
    try {
      const confirmed = await dialogService.confirmBookRemoval(book.title);
      if (!confirmed) return;
      setRemovingBookId(book.id);
      setErrorBanner(null);
      const result = await libraryService.removeBook(book);
      dropCover(book.id);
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
    mounted.current = true;
    return () => {
      mounted.current = false;
      revokeIssuedCoverUrls();
    };
  }, []);

  return { books, coverUrls, favoriteBusyId, removingBookId, refresh, toggleFavorite, remove };
}
