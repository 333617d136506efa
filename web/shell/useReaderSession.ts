// The open book: importing or opening one, closing it, the per-book state and the saving of its
// position. The shell hands in the services, the screen's state, the open-book record and the
// book's records as plain values; the reader's open options are built here. An action answers
// how it ended, and the shell shows that: the session calls nothing of the shell's.
import { useEffect, useRef, useState, type Dispatch, type RefObject } from "react";
import { flushSync } from "react-dom";
import type { Book, BookId, PickedFile, ReadingLocator } from "../shared/types";
import type { ReaderPreferences } from "../shared/preferences";
import type { EpubPicker, DialogService, ImportResult, LibraryService } from "../library";
import type { ReaderController, ReaderAnnotation, ReaderOpenOptions, ReaderSession } from "../reader";
import { getErrorMessage } from "../shared/errorMessage";
import { EMPTY_BOOK_STATE, type BookState } from "./bookState";
import type { BookRecoveryLog } from "./BookRecoveryLog";
import type { OpenBook } from "./OpenBook";
import { PositionSaver } from "./PositionSaver";
import { canStartOpening, type ScreenEvent, type ScreenState } from "./screenState";

export interface SessionServices {
  readerController: Pick<ReaderController, "open" | "close">;
  epubPicker: Pick<EpubPicker, "pick">;
  dialogService: Pick<DialogService, "confirmUnshownBookOpening">;
  libraryService: Pick<
    LibraryService,
    "importBook" | "discardImport" | "readBook" | "finishOpening" | "getReadingPosition" | "saveReadingPosition"
  >;
}

/** A library book's records (highlights, bookmarks): read as it opens, forgotten when it is left. */
export interface BookRecords {
  /** Runs beside the read of the book's saved position. */
  load(bookId: BookId): Promise<void>;
  reset(): void;
}

/** What the reader reports that the shell's other hooks handle. */
export type BookEvents = Pick<ReaderOpenOptions, "onTextSelection" | "onAnnotationActivate" | "onReaderInteraction" | "onNavigationFailure">;

export interface SessionContext {
  surface: RefObject<HTMLElement | null>;
  screenState: ScreenState;
  dispatch: Dispatch<ScreenEvent>;
  openBook: OpenBook;
  /** Notes the library book being shown, so that a page brought back knows which one it was. */
  recovery: Pick<BookRecoveryLog, "showing" | "left" | "forget" | "isUnshown">;
  records: BookRecords[];
  preferences: ReaderPreferences;
  /** The highlights the reader draws, by CFI: the shell's one copy, filled as the records load. */
  annotations: ReadonlyMap<string, ReaderAnnotation>;
  events: BookEvents;
}

/**
 * How an import or an opening ended: "opened" (with `libraryChanged` once the book's record was
 * updated after its first page), "cancelled" (no book was picked) or "failed" (with the text for
 * the banner).
 */
export type SessionOutcome =
  | { kind: "opened"; libraryChanged: boolean }
  | { kind: "cancelled" }
  | { kind: "failed"; message: string };

export interface ReaderSessionState {
  book: BookState;
  /** Null when an opening is already running (nothing started); else how the import ended. */
  importBook(): Promise<SessionOutcome> | null;
  /** Null when an opening is already running (nothing started); else how the opening ended. */
  openLibraryBook(book: Book): Promise<SessionOutcome> | null;
  /** Saves the position and leaves the book; the shell then reads the library again. */
  closeBook(): Promise<void>;
}

/** Logged when the book opened but its record or the library could not be updated after it. */
export const OPENED_WITHOUT_RECORD_MESSAGE = "O livro abriu, mas os metadados não foram atualizados.";

export function useReaderSession(services: SessionServices, context: SessionContext): ReaderSessionState {
  const { readerController, epubPicker, dialogService, libraryService } = services;
  const { surface, screenState, dispatch, openBook, recovery } = context;

  const [book, setBook] = useState<BookState>(EMPTY_BOOK_STATE);
  const saver = useRef<PositionSaver>(null);
  saver.current ??= new PositionSaver(
    (bookId, location) => libraryService.saveReadingPosition(bookId, location),
    openBook.key,
  );
  const positions = saver.current;

  function updateBook(patch: Partial<BookState>) {
    setBook((state) => ({ ...state, ...patch }));
  }

  function recordLocation(bookId: BookId, locator: ReadingLocator) {
    if (positions.record(bookId, locator)) updateBook({ currentLocator: locator });
  }

  async function flushLogged(message: string) {
    try {
      await positions.flush();
    } catch (error) {
      console.error(message, error);
    }
  }

  /** Leaves the open book: the reader's handle, the open-book record, its records and the per-book state. */
  function leaveBook() {
    openBook.session()?.close();
    openBook.attach(null);
    readerController.close();
    openBook.leave();
    recovery.left();
    for (const records of context.records) records.reset();
    setBook(EMPTY_BOOK_STATE);
  }

  function readerOptions(libraryBook: Book | null, savedPosition: ReadingLocator | null): ReaderOpenOptions {
    return {
      ...(savedPosition ? { initialLocation: savedPosition } : {}),
      annotations: context.annotations,
      preferences: context.preferences,
      ...(libraryBook ? { onLocationChange: (locator: ReadingLocator) => recordLocation(libraryBook.id, locator) } : {}),
      onPaginationChange: (pagination) => updateBook({ pagination }),
      onNavigationHistoryChange: (canGoBack) => updateBook({ canGoBack }),
      onTocItemChange: (activeTocItemId) => updateBook({ activeTocItemId }),
      ...context.events,
    };
  }

  async function openInReader(file: PickedFile, importResult: ImportResult): Promise<SessionOutcome> {
    const element = surface.current;
    if (!element) return { kind: "opened", libraryChanged: false };
    const libraryBook = importResult.book;

    await flushLogged("Falha ao salvar o progresso antes de trocar de livro.");
    leaveBook();
    openBook.enter(libraryBook ? libraryBook.id : null, file.name);
    if (libraryBook) recovery.showing(libraryBook.id);
    dispatch({ type: "load" });

    let session: ReaderSession;
    try {
      const [savedPosition] = libraryBook
        ? await Promise.all([
            libraryService.getReadingPosition(libraryBook.id),
            ...context.records.map((records) => records.load(libraryBook.id)),
          ])
        : [null];
      if (savedPosition) updateBook({ currentLocator: savedPosition });
      session = await readerController.open(file, element, readerOptions(libraryBook, savedPosition));
      openBook.attach(session);
      // On screen at once: a render left to the scheduler would wait until the first section
      // has loaded and been laid out, and the page would then take a frame more to show.
      flushSync(() => {
        const { title, titleDir = null, progression = "ltr" } = session.metadata;
        updateBook({ tocItems: session.toc, title, titleDir, progression });
        dispatch({ type: "opened" });
      });
      // the keys turn its pages at once, and a screen reader starts in the book
      session.focus();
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

    // The cover and the record wait for the first page to be on screen, and the library for them.
    if (!libraryBook) return { kind: "opened", libraryChanged: false };
    try {
      const cover = await session.readCover();
      await libraryService.finishOpening(libraryBook, cover ? { ...session.metadata, cover } : session.metadata);
      return { kind: "opened", libraryChanged: true };
    } catch (error) {
      console.error(OPENED_WITHOUT_RECORD_MESSAGE, error);
      return { kind: "opened", libraryChanged: false };
    }
  }

  function fail(error: unknown): SessionOutcome {
    leaveBook();
    dispatch({ type: "failed" });
    return { kind: "failed", message: getErrorMessage(error) };
  }

  function importBook(): Promise<SessionOutcome> | null {
    if (!canStartOpening(screenState)) return null;
    dispatch({ type: "pick" });
    return (async () => {
      try {
        const file = await epubPicker.pick();
        if (!file) {
          dispatch({ type: "cancel", bookOpen: openBook.session() !== null });
          return { kind: "cancelled" } as const;
        }
        const importResult = await libraryService.importBook(file);
        return await openInReader(file, importResult);
      } catch (error) {
        return fail(error);
      }
    })();
  }

  function openLibraryBook(target: Book): Promise<SessionOutcome> | null {
    if (!canStartOpening(screenState)) return null;
    return (async () => {
      try {
        if (recovery.isUnshown(target.id) && !(await dialogService.confirmUnshownBookOpening(target.title))) {
          return { kind: "cancelled" } as const;
        }
      } catch (error) {
        return { kind: "failed", message: getErrorMessage(error) } as const;
      }
      dispatch({ type: "open" });
      try {
        // noted before the book is read: a large one may hold the page before the reader has it
        recovery.showing(target.id);
        const file = await libraryService.readBook(target);
        return await openInReader(file, { book: target, created: false });
      } catch (error) {
        return fail(error);
      }
    })();
  }

  async function closeBook() {
    await flushLogged("Falha ao salvar o progresso antes de fechar o livro.");
    const shown = openBook.libraryBookId();
    leaveBook();
    // read and left by the user: whatever ended the page before did not this time
    if (shown !== null) recovery.forget(shown);
    dispatch({ type: "closed" });
  }

  useEffect(
    () => () => {
      positions.flush().catch((error: unknown) => {
        console.error("Falha ao salvar o último progresso de leitura.", error);
      });
      openBook.session()?.close();
      openBook.attach(null);
      readerController.close();
    },
    // once per mount: the saver is a ref, the open-book record the shell's one instance, the
    // controller a module service
    // oxlint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  return {
    book,
    importBook,
    openLibraryBook,
    closeBook,
  };
}
