import { useEffect, useRef, useState } from "react";
import type {
  Annotation,
  Book,
  BookId,
  Bookmark,
  PageTheme,
  PickedFile,
  ReaderPreferences,
  ReadingLocator,
} from "../shared/types";
import type { ImportResult } from "../library/LibraryService";
import type { BackupAction } from "../library/BackupMenu";
import { LibraryView } from "../library/LibraryView";
import type { PageRect, PaginationInfo, ReaderSession, TocItem } from "../reader/reader-types";
import { AppHeader } from "./AppHeader";
import { appServices } from "./appServices";
import { composeBanner, getErrorMessage } from "./errorMessage";
import type { AppServices } from "./services";
import { runCreateBackup, runRestoreBackup, type RestoreFlowState } from "../backup";

export type ScreenState = "initializing" | "idle" | "error" | "picking" | "loading" | "ready";

/** Quiet time after the last page turn before the position is written. */
export const POSITION_SAVE_DELAY = 900;

export const READER_SURFACE_COLORS: Record<PageTheme, string> = {
  ivory: "#fbfaf7",
  white: "#ffffff",
  sepia: "#f3e7ce",
  dark: "#242321",
};

const DEFAULT_TITLE = "LUMENPAGE";

interface PendingPosition {
  bookId: BookId;
  location: ReadingLocator;
}

interface AnnotationPopoverState {
  annotation: Annotation;
  anchor: PageRect;
}

export interface AppProps {
  services?: AppServices;
}

export function App({ services = appServices }: AppProps) {
  const { readerController, dialogService, epubPicker, libraryService, preferencesService, backupService } = services;

  const [screenState, setScreenState] = useState<ScreenState>("initializing");
  const [readerTitle, setReaderTitle] = useState(DEFAULT_TITLE);
  const [books, setBooks] = useState<Book[]>([]);
  const [coverUrls, setCoverUrls] = useState<Map<BookId, string>>(() => new Map());
  const [favoriteBusyId, setFavoriteBusyId] = useState<BookId | null>(null);
  const [removingBookId, setRemovingBookId] = useState<BookId | null>(null);
  const [backupAction, setBackupActionState] = useState<BackupAction>(null);
  const [backupNotice, setBackupNotice] = useState<string | null>(null);
  const backupActionRef = useRef<BackupAction>(null);
  const [progress, setProgress] = useState(0);
  const [, setPagination] = useState<PaginationInfo | null>(null);
  const [, setCurrentLocator] = useState<ReadingLocator | null>(null);
  const [canGoBack, setCanGoBack] = useState(false);
  const [, setBookmarks] = useState<Bookmark[]>([]);
  const [, setAnnotations] = useState<Annotation[]>([]);
  const [, setTocItems] = useState<TocItem[]>([]);
  const [, setActiveTocItemId] = useState<string | null>(null);
  const [errorBanner, setErrorBanner] = useState<string | null>(null);
  const [, setAnnotationPopover] = useState<AnnotationPopoverState | null>(null);
  const [, setAnnotationToast] = useState<string | null>(null);
  const [preferences, setPreferences] = useState<ReaderPreferences>(() => preferencesService.load());
  const [, setCloseSignal] = useState(0);

  const surfaceElement = useRef<HTMLDivElement>(null);
  const readerSession = useRef<ReaderSession | null>(null);
  const openBookKey = useRef<string | null>(null);
  const libraryBookId = useRef<BookId | null>(null);
  const pendingPosition = useRef<PendingPosition | null>(null);
  const latestLocator = useRef<ReadingLocator | null>(null);
  const positionSaveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const annotationsByCfi = useRef(new Map<string, Annotation>());
  const issuedCoverUrls = useRef(new Map<BookId, string>());
  const mounted = useRef(false);

  const busy = screenState === "initializing" || screenState === "picking" || screenState === "loading";
  const reading = screenState === "ready";

  function revokeIssuedCoverUrls() {
    for (const url of issuedCoverUrls.current.values()) URL.revokeObjectURL(url);
    issuedCoverUrls.current = new Map();
  }

  async function refreshLibrary() {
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

  function cancelPositionTimer() {
    if (positionSaveTimer.current !== null) clearTimeout(positionSaveTimer.current);
    positionSaveTimer.current = null;
  }

  function takePendingPosition(): PendingPosition | null {
    const pending = pendingPosition.current;
    pendingPosition.current = null;
    return pending;
  }

  async function flushReadingPosition() {
    cancelPositionTimer();
    const pending = takePendingPosition();
    if (pending) await libraryService.saveReadingPosition(pending.bookId, pending.location);
  }

  function handleLocationChange(bookId: BookId, locator: ReadingLocator) {
    if (openBookKey.current !== bookId) return;
    setProgress(locator.progress);
    latestLocator.current = locator;
    setCurrentLocator(locator);
    pendingPosition.current = { bookId, location: locator };
    cancelPositionTimer();
    positionSaveTimer.current = setTimeout(() => {
      positionSaveTimer.current = null;
      const pending = takePendingPosition();
      if (!pending) return;
      libraryService.saveReadingPosition(pending.bookId, pending.location).catch((error: unknown) => {
        console.error("Falha ao salvar o progresso de leitura.", error);
      });
    }, POSITION_SAVE_DELAY);
  }

  function closeReaderSession() {
    readerSession.current?.close();
    readerSession.current = null;
    readerController.close();
  }

  function forgetOpenBook() {
    openBookKey.current = null;
    libraryBookId.current = null;
  }

  function resetBookState() {
    annotationsByCfi.current.clear();
    setAnnotations([]);
    setAnnotationPopover(null);
    setAnnotationToast(null);
    setTocItems([]);
    setActiveTocItemId(null);
    latestLocator.current = null;
    setCurrentLocator(null);
    setCanGoBack(false);
    setBookmarks([]);
    setProgress(0);
    setPagination(null);
  }

  async function openBookInReader(file: PickedFile, importResult: ImportResult) {
    const surface = surfaceElement.current;
    if (!surface) return;
    const book = importResult.book;

    try {
      await flushReadingPosition();
    } catch (error) {
      console.error("Falha ao salvar o progresso antes de trocar de livro.", error);
    }
    closeReaderSession();

    openBookKey.current = book ? book.id : `preview:${file.name}`;
    libraryBookId.current = book ? book.id : null;
    resetBookState();
    setScreenState("loading");

    let session: ReaderSession;
    try {
      const savedPosition = book ? await libraryService.getReadingPosition(book.id) : null;
      if (savedPosition) {
        setProgress(savedPosition.progress);
        latestLocator.current = savedPosition;
        setCurrentLocator(savedPosition);
      }
      session = await readerController.open(file, surface, {
        ...(savedPosition ? { initialLocation: savedPosition } : {}),
        annotations: [],
        preferences,
        ...(book ? { onLocationChange: (locator: ReadingLocator) => handleLocationChange(book.id, locator) } : {}),
        onPaginationChange: setPagination,
        onNavigationHistoryChange: setCanGoBack,
        onTocItemChange: setActiveTocItemId,
        onReaderInteraction: handleReaderInteraction,
      });
      readerSession.current = session;
      setTocItems(session.toc);
      setReaderTitle(session.metadata.title);
      setScreenState("ready");
    } catch (error) {
      closeReaderSession();
      forgetOpenBook();
      resetBookState();
      try {
        await libraryService.discardImport(importResult);
      } catch (discardError) {
        // The opening's own error is the one the user needs to see.
        console.error("Não foi possível descartar o livro importado.", discardError);
      }
      throw error;
    }

    if (book) {
      try {
        await libraryService.finishOpening(book, session.metadata);
        await refreshLibrary();
      } catch (error) {
        console.error("O livro abriu, mas os metadados não foram atualizados.", error);
      }
    }
  }

  function failureReset(error: unknown) {
    closeReaderSession();
    forgetOpenBook();
    annotationsByCfi.current.clear();
    setAnnotations([]);
    latestLocator.current = null;
    setCurrentLocator(null);
    setCanGoBack(false);
    setBookmarks([]);
    setAnnotationPopover(null);
    setTocItems([]);
    setActiveTocItemId(null);
    setReaderTitle(DEFAULT_TITLE);
    setErrorBanner(getErrorMessage(error));
    setScreenState("error");
  }

  async function handleImport() {
    if (screenState === "picking" || screenState === "loading") return;
    setErrorBanner(null);
    setScreenState("picking");
    try {
      const file = await epubPicker.pick();
      if (!file) {
        setScreenState(readerSession.current ? "ready" : "idle");
        return;
      }
      const importResult = await libraryService.importBook(file);
      await openBookInReader(file, importResult);
    } catch (error) {
      failureReset(error);
    }
  }

  async function handleOpenBook(book: Book) {
    if (screenState === "picking" || screenState === "loading") return;
    setErrorBanner(null);
    setScreenState("loading");
    try {
      const file = await libraryService.readBook(book);
      await openBookInReader(file, { book, created: false });
    } catch (error) {
      failureReset(error);
    }
  }

  async function handleCloseBook() {
    try {
      await flushReadingPosition();
    } catch (error) {
      console.error("Falha ao salvar o progresso antes de fechar o livro.", error);
    }
    closeReaderSession();
    forgetOpenBook();
    resetBookState();
    setReaderTitle(DEFAULT_TITLE);
    setErrorBanner(null);
    setScreenState("idle");
    try {
      await refreshLibrary();
    } catch (error) {
      setErrorBanner(composeBanner("Não foi possível atualizar a biblioteca local.", error));
      setScreenState("error");
    }
  }

  async function handleToggleFavorite(book: Book) {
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

  async function handleRemoveBook(book: Book) {
    if (removingBookId !== null || busy) return;
    try {
      const confirmed = await dialogService.confirmBookRemoval(book.title);
      if (!confirmed) return;
      setRemovingBookId(book.id);
      setErrorBanner(null);
      const result = await libraryService.removeBook(book);
      const url = issuedCoverUrls.current.get(book.id);
      if (url !== undefined) {
        URL.revokeObjectURL(url);
        issuedCoverUrls.current.delete(book.id);
      }
      setCoverUrls((map) => {
        const next = new Map(map);
        next.delete(book.id);
        return next;
      });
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

  function handlePreferencesChange(next: ReaderPreferences) {
    setPreferences(next);
    preferencesService.save(next);
    setAnnotationPopover(null);
    readerSession.current?.applyPreferences(next);
  }

  function handleToggleAppTheme() {
    handlePreferencesChange({ ...preferences, appTheme: preferences.appTheme === "dark" ? "light" : "dark" });
  }

  function handleReaderInteraction() {
    setAnnotationPopover(null);
    setCloseSignal((value) => value + 1);
  }

  const backupFlowState: RestoreFlowState = {
    getBackupAction: () => backupActionRef.current,
    setBackupAction: (action) => {
      backupActionRef.current = action;
      setBackupActionState(action);
    },
    setBackupNotice,
    setErrorBanner,
    setPreferences,
    refreshLibrary,
  };

  function handleCreateBackup() {
    void runCreateBackup(backupService, backupFlowState);
  }

  function handleRestoreBackup() {
    void runRestoreBackup(backupService, backupFlowState);
  }

  function withSession(action: (session: ReaderSession) => unknown) {
    return () => {
      setAnnotationPopover(null);
      const session = readerSession.current;
      if (session) void action(session);
    };
  }

  useEffect(() => {
    mounted.current = true;
    let disposed = false;
    refreshLibrary().then(
      () => {
        if (!disposed) setScreenState("idle");
      },
      (error: unknown) => {
        if (disposed) return;
        setErrorBanner(composeBanner("Não foi possível carregar a biblioteca local.", error));
        setScreenState("error");
      },
    );
    return () => {
      disposed = true;
      mounted.current = false;
      flushReadingPosition().catch((error: unknown) => {
        console.error("Falha ao salvar o último progresso de leitura.", error);
      });
      closeReaderSession();
      annotationsByCfi.current.clear();
      latestLocator.current = null;
      revokeIssuedCoverUrls();
    };
    // once per mount: the handlers of the first render read only refs and stable setters
  }, []);

  return (
    <div
      className="app-shell flex h-screen min-h-0 flex-col text-[#24221f]"
      data-screen={reading ? "reader" : "library"}
      data-theme={preferences.appTheme}
    >
      <AppHeader
        theme={preferences.appTheme}
        reading={reading}
        busy={busy}
        readerTitle={readerTitle}
        progress={progress}
        canGoBack={canGoBack}
        onToggleTheme={handleToggleAppTheme}
        onCloseBook={() => void handleCloseBook()}
        onGoBack={withSession((session) => session.goBackToPreviousLocation())}
        onPreviousPage={withSession((session) => session.goBackward())}
        onNextPage={withSession((session) => session.goForward())}
        onImport={() => void handleImport()}
      />
      <main className="relative min-h-0 flex-1" aria-busy={busy}>
        <div
          ref={surfaceElement}
          className={`reader-surface h-full w-full ${reading ? "reader-surface--visible" : "reader-surface--hidden"}`}
          style={{ backgroundColor: READER_SURFACE_COLORS[preferences.pageTheme] }}
          aria-hidden={reading ? undefined : true}
        />
        <div
          className={`library-backdrop absolute inset-0 grid place-items-center overflow-y-auto ${
            reading ? "library-backdrop--hidden" : "library-backdrop--visible"
          }`}
          aria-hidden={reading ? true : undefined}
          inert={reading}
        >
          <div className="library-backdrop__content">
            <LibraryView
              books={books}
              coverUrls={coverUrls}
              backupBusy={backupAction}
              backupNotice={backupNotice}
              disabled={busy || removingBookId !== null || backupAction !== null}
              favoriteBusyId={favoriteBusyId}
              loading={screenState === "initializing"}
              removingBookId={removingBookId}
              onImport={() => void handleImport()}
              onOpen={(book) => void handleOpenBook(book)}
              onRemove={(book) => void handleRemoveBook(book)}
              onToggleFavorite={(book) => void handleToggleFavorite(book)}
              onCreateBackup={handleCreateBackup}
              onRestoreBackup={handleRestoreBackup}
            />
            {errorBanner && (
              <p
                className="library-error mx-auto mb-8 max-w-xl rounded-xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700 shadow-sm"
                role="alert"
              >
                {errorBanner}
              </p>
            )}
          </div>
        </div>
      </main>
    </div>
  );
}
