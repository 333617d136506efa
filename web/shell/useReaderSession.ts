// The open book: importing or opening one, closing it, the per-book state and the saving of its
// position. The shell hands in the services, the screen's state and the reader's open options.
import { useEffect, useRef, useState, type Dispatch, type RefObject } from "react";
import type { Book, BookId, PickedFile, ReadingLocator } from "../shared/types";
import type { EpubPicker } from "../library/EpubPicker";
import type { ImportResult, LibraryService } from "../library/LibraryService";
import type { ReaderController } from "../reader/reader-controller";
import type { ReaderOpenOptions, ReaderSession } from "../reader/reader-types";
import { composeBanner, getErrorMessage } from "../shared/errorMessage";
import { EMPTY_BOOK_STATE, type BookState } from "./bookState";
import { PositionSaver } from "./PositionSaver";
import { canStartOpening, type ScreenEvent, type ScreenState } from "./screenState";

export interface SessionServices {
  readerController: Pick<ReaderController, "open" | "close">;
  epubPicker: Pick<EpubPicker, "pick">;
  libraryService: Pick<
    LibraryService,
    "importBook" | "discardImport" | "readBook" | "finishOpening" | "getReadingPosition" | "saveReadingPosition"
  >;
}

/** The book being opened, as the shell sees it when it builds the reader's options. */
export interface Opening {
  /** The library book; null for a preview. */
  book: Book | null;
  savedPosition: ReadingLocator | null;
}

export interface SessionContext {
  surface: RefObject<HTMLElement | null>;
  screenState: ScreenState;
  dispatch: Dispatch<ScreenEvent>;
  setErrorBanner(banner: string | null): void;
  refreshLibrary(): Promise<void>;
  readerOptions(opening: Opening): ReaderOpenOptions;
  /** Reads a library book's highlights and bookmarks; runs beside the read of its saved position. */
  loadBookRecords(bookId: BookId): Promise<void>;
  /** Forgets the open book's highlights and bookmarks. */
  forgetBookRecords(): void;
}

export interface ReaderSessionState {
  book: BookState;
  updateBook(patch: Partial<BookState>): void;
  /** The reader's handle of the open book, or null. */
  session(): ReaderSession | null;
  /** The open book: a library book's id, or "preview:" and the file name; null when none. */
  openBookKey(): string | null;
  /** The open library book's id; null with no book or a preview. */
  libraryBookId(): BookId | null;
  /** A position reported by the reader; dropped unless `bookId` is the open book. */
  recordLocation(bookId: BookId, locator: ReadingLocator): void;
  importBook(): Promise<void>;
  openLibraryBook(book: Book): Promise<void>;
  closeBook(): Promise<void>;
}

export function useReaderSession(services: SessionServices, context: SessionContext): ReaderSessionState {
  const { readerController, epubPicker, libraryService } = services;
  const { surface, screenState, dispatch, setErrorBanner, refreshLibrary } = context;

  const [book, setBook] = useState<BookState>(EMPTY_BOOK_STATE);
  const readerSession = useRef<ReaderSession | null>(null);
  const openBookKey = useRef<string | null>(null);
  const libraryBookId = useRef<BookId | null>(null);
  const saver = useRef<PositionSaver>(null);
  saver.current ??= new PositionSaver((bookId, location) => libraryService.saveReadingPosition(bookId, location));
  const positions = saver.current;

  function updateBook(patch: Partial<BookState>) {
    setBook((state) => ({ ...state, ...patch }));
  }

  function recordLocation(bookId: BookId, locator: ReadingLocator) {
    if (positions.record(bookId, locator)) updateBook({ progress: locator.progress, currentLocator: locator });
  }

  async function flushLogged(message: string) {
    try {
      await positions.flush();
    } catch (error) {
      console.error(message, error);
    }
  }

  /** Leaves the open book: the reader's handle, the saver's open book and the per-book state. */
  function leaveBook() {
    readerSession.current?.close();
    readerSession.current = null;
    readerController.close();
    positions.setOpenBook(null);
    openBookKey.current = null;
    libraryBookId.current = null;
    context.forgetBookRecords();
    setBook(EMPTY_BOOK_STATE);
  }

  async function openInReader(file: PickedFile, importResult: ImportResult) {
    const element = surface.current;
    if (!element) return;
    const libraryBook = importResult.book;

    await flushLogged("Falha ao salvar o progresso antes de trocar de livro.");
    leaveBook();
    openBookKey.current = libraryBook ? libraryBook.id : `preview:${file.name}`;
    libraryBookId.current = libraryBook ? libraryBook.id : null;
    positions.setOpenBook(openBookKey.current);
    dispatch({ type: "load" });

    let session: ReaderSession;
    try {
      const [savedPosition] = libraryBook
        ? await Promise.all([libraryService.getReadingPosition(libraryBook.id), context.loadBookRecords(libraryBook.id)])
        : [null];
      if (savedPosition) updateBook({ progress: savedPosition.progress, currentLocator: savedPosition });
      session = await readerController.open(file, element, context.readerOptions({ book: libraryBook, savedPosition }));
      readerSession.current = session;
      updateBook({ tocItems: session.toc, title: session.metadata.title, titleDir: session.metadata.titleDir ?? null });
      dispatch({ type: "opened" });
    } catch (error) {
      leaveBook();
      try {
        await libraryService.discardImport(importResult);
      } catch (discardError) {
        // The opening's own error is the one the user needs to see.
        console.error("Não foi possível descartar o livro importado.", discardError);
      }
      throw error;
    }

    // The cover, the record and the library wait for the first page to be on screen.
    if (libraryBook) {
      try {
        const cover = await session.readCover();
        await libraryService.finishOpening(libraryBook, cover ? { ...session.metadata, cover } : session.metadata);
        await refreshLibrary();
      } catch (error) {
        console.error("O livro abriu, mas os metadados não foram atualizados.", error);
      }
    }
  }

  function fail(error: unknown) {
    leaveBook();
    setErrorBanner(getErrorMessage(error));
    dispatch({ type: "failed" });
  }

  async function importBook() {
    if (!canStartOpening(screenState)) return;
    setErrorBanner(null);
    dispatch({ type: "pick" });
    try {
      const file = await epubPicker.pick();
      if (!file) {
        dispatch({ type: "cancel", bookOpen: readerSession.current !== null });
        return;
      }
      const importResult = await libraryService.importBook(file);
      await openInReader(file, importResult);
    } catch (error) {
      fail(error);
    }
  }

  async function openLibraryBook(target: Book) {
    if (!canStartOpening(screenState)) return;
    setErrorBanner(null);
    dispatch({ type: "open" });
    try {
      const file = await libraryService.readBook(target);
      await openInReader(file, { book: target, created: false });
    } catch (error) {
      fail(error);
    }
  }

  async function closeBook() {
    await flushLogged("Falha ao salvar o progresso antes de fechar o livro.");
    leaveBook();
    setErrorBanner(null);
    dispatch({ type: "closed" });
    try {
      await refreshLibrary();
    } catch (error) {
      setErrorBanner(composeBanner("Não foi possível atualizar a biblioteca local.", error));
      dispatch({ type: "failed" });
    }
  }

  useEffect(
    () => () => {
      positions.flush().catch((error: unknown) => {
        console.error("Falha ao salvar o último progresso de leitura.", error);
      });
      readerSession.current?.close();
      readerSession.current = null;
      readerController.close();
    },
    // once per mount: the saver and the handle are refs, the controller a module service
    [],
  );

  return {
    book,
    updateBook,
    session: () => readerSession.current,
    openBookKey: () => openBookKey.current,
    libraryBookId: () => libraryBookId.current,
    recordLocation,
    importBook,
    openLibraryBook,
    closeBook,
  };
}
