// The page's one stateful component: it holds the page's state, calls the shell's hooks (each handed
// only what is declared before it), runs the opening and closing flows that reach across them, and
// renders the header, the reader surface and the library.
import { useEffect, useLayoutEffect, useReducer, useRef, useState } from "react";
import type { Book, BookId } from "../shared/types";
import type { ReaderPreferences } from "../shared/preferences";
import { BackupMenu } from "../backup";
import { LibraryView, type LibraryFocus } from "../library";
import { PAGE_THEME_COLORS, type ReaderSession } from "../reader";
import { composeBanner } from "../shared/errorMessage";
import { AppHeader } from "./AppHeader";
import { progressOf } from "./bookState";
import { HighlightLayer } from "./HighlightLayer";
import { OpenBook } from "./OpenBook";
import { BookRecoveryLog } from "./BookRecoveryLog";
import { ReaderToolMenus, TitleMenus } from "./ReaderHeaderMenus";
import { readerMenuActions } from "./readerMenuActions";
import { recoveryNotice } from "./recoveryNotice";
import { findTocLabel } from "./readerRecords";
import { RecordMenus } from "./RecordMenus";
import { appServices } from "./appServices";
import { isBusy, isReading, screenReducer } from "./screenState";
import type { AppServices } from "./services";
import { useBackupActions } from "./useBackupActions";
import { useLibraryShelf } from "./useLibraryShelf";
import { useBookmarks } from "./useBookmarks";
import { useHighlights } from "./useHighlights";
import { OPENED_WITHOUT_RECORD_MESSAGE, useReaderSession, type SessionOutcome } from "./useReaderSession";

export interface AppProps {
  services?: AppServices;
}

export function App({ services = appServices }: AppProps) {
  const [screenState, dispatch] = useReducer(screenReducer, "initializing");
  const [errorBanner, setErrorBanner] = useState<string | null>(() => recoveryNotice(location.search));
  const [preferences, setPreferences] = useState<ReaderPreferences>(() => services.preferencesService.load());
  const [closeSignal, setCloseSignal] = useState(0);
  const surfaceElement = useRef<HTMLDivElement>(null);
  const libraryFocus = useRef<LibraryFocus>(null);
  const [openBook] = useState(() => new OpenBook());
  const [recovery] = useState(() => {
    const log = new BookRecoveryLog();
    log.start(recoveryNotice(location.search) !== null);
    return log;
  });

  const shelf = useLibraryShelf(services, setErrorBanner);
  const highlights = useHighlights(services.annotationService, {
    session: openBook.session,
    openBookKey: openBook.key,
  });
  const bookmarks = useBookmarks(services.bookmarkService, {
    session: openBook.session,
    libraryBookId: openBook.libraryBookId,
    clearAnnotationPopover: highlights.closePopover,
  });
  const reader = useReaderSession(services, {
    surface: surfaceElement,
    screenState,
    dispatch,
    openBook,
    recovery,
    records: [highlights, bookmarks],
    preferences,
    annotations: highlights.readerAnnotations,
    events: {
      onTextSelection: (selection) => void highlights.handleTextSelection(selection),
      onAnnotationActivate: highlights.handleAnnotationActivate,
      onReaderInteraction: handleReaderInteraction,
      onNavigationFailure: highlights.notify,
    },
  });
  const menuActions = readerMenuActions({
    session: openBook.session,
    clearAnnotationPopover: highlights.closePopover,
    readerInteraction: handleReaderInteraction,
    notify: highlights.notify,
  });
  const backup = useBackupActions(services.backupService, {
    setErrorBanner,
    setPreferences,
    // a restore replaced the covers' files under the same names
    refreshLibrary: () => shelf.refresh({ rereadCovers: true }),
  });

  const busy = isBusy(screenState);
  const reading = isReading(screenState);

  // The cards' actions stay the same functions across renders, so that the memoised cards of a
  // large library skip the renders that arriving covers cause.
  const cardActionsUse = useRef({ reader, shelf, busy, startOpening });
  useLayoutEffect(() => {
    cardActionsUse.current = { reader, shelf, busy, startOpening };
  });
  const [cardActions] = useState(() => ({
    open: (book: Book) => void cardActionsUse.current.startOpening(cardActionsUse.current.reader.openLibraryBook(book)),
    remove: (book: Book) => void cardActionsUse.current.shelf.remove(book, cardActionsUse.current.busy),
    toggleFavorite: (book: Book) => void cardActionsUse.current.shelf.toggleFavorite(book),
  }));

  /** The focus into the open book; without one, onto the library: the card of `bookId`, else its import button. */
  function focusBookOrLibrary(bookId: BookId | null = null) {
    const session = openBook.session();
    if (session) session.focus();
    else libraryFocus.current?.focusBook(bookId);
  }

  /**
   * An import or an opening that started clears the banner at once, and shows how it ended. The
   * book opened takes the focus; without one, it stays in the reader's book or the library. An
   * import from the reader's header that fails closes the book read, and its button with it: the
   * focus goes to that book's card, as when the reader is left by "Biblioteca".
   */
  async function startOpening(opening: Promise<SessionOutcome> | null) {
    if (!opening) return;
    const bookRead = openBook.libraryBookId();
    setErrorBanner(null);
    const outcome = await opening;
    if (outcome.kind !== "opened") focusBookOrLibrary(bookRead);
    if (outcome.kind === "failed") setErrorBanner(outcome.message);
    if (outcome.kind !== "opened" || !outcome.libraryChanged) return;
    try {
      await shelf.refresh();
    } catch (error) {
      console.error(OPENED_WITHOUT_RECORD_MESSAGE, error);
    }
  }

  async function closeBook() {
    const closed = openBook.libraryBookId();
    await reader.closeBook();
    setErrorBanner(null);
    try {
      await shelf.refresh();
    } catch (error) {
      setErrorBanner(composeBanner("Não foi possível atualizar a biblioteca local.", error));
      dispatch({ type: "failed" });
    }
    // the header's "Biblioteca" is gone: the focus goes to the card of the book left
    libraryFocus.current?.focusBook(closed);
  }

  function handlePreferencesChange(next: ReaderPreferences) {
    setPreferences(next);
    services.preferencesService.save(next);
    highlights.closePopover();
    openBook.session()?.applyPreferences(next);
  }

  /** A press, a page turn by key or Escape inside the book: every popover closes. */
  function handleReaderInteraction() {
    highlights.closePopover();
    setCloseSignal((value) => value + 1);
  }

  function handleToggleAppTheme() {
    handlePreferencesChange({ ...preferences, appTheme: preferences.appTheme === "dark" ? "light" : "dark" });
  }

  function withSession(action: (session: ReaderSession) => unknown) {
    return () => {
      highlights.closePopover();
      const session = openBook.session();
      if (session) void action(session);
    };
  }

  useEffect(() => {
    let disposed = false;
    shelf.refresh().then(
      () => {
        if (disposed) return;
        dispatch({ type: "loaded" });
        // once the library has been drawn, so that its first frame does not wait for the reader
        requestAnimationFrame(() => setTimeout(() => void services.readerController.preload()));
      },
      (error: unknown) => {
        if (disposed) return;
        setErrorBanner(composeBanner("Não foi possível carregar a biblioteca local.", error));
        dispatch({ type: "failed" });
      },
    );
    return () => {
      disposed = true;
    };
    // once per mount: the shelf's refresh reads only refs and stable setters
    // oxlint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <div
      className="app-shell flex h-screen min-h-0 flex-col"
      data-screen={reading ? "reader" : "library"}
      data-theme={preferences.appTheme}
    >
      <AppHeader
        theme={preferences.appTheme}
        reading={reading}
        busy={busy}
        readerTitle={reader.book.title}
        readerTitleDir={reader.book.titleDir}
        progression={reader.book.progression}
        progress={progressOf(reader.book)}
        canGoBack={reader.book.canGoBack}
        titleControls={
          <TitleMenus
            closeSignal={closeSignal}
            pagination={reader.book.pagination}
            progress={progressOf(reader.book)}
            actions={menuActions}
          />
        }
        readerTools={
          <ReaderToolMenus
            closeSignal={closeSignal}
            actions={menuActions}
            recordMenus={
              <RecordMenus
                closeSignal={closeSignal}
                highlights={highlights}
                bookmarks={bookmarks}
                libraryBook={openBook.libraryBookId() !== null}
                currentLocator={reader.book.currentLocator}
                onAddBookmark={() =>
                  bookmarks.handleAddBookmark(
                    reader.book.currentLocator,
                    findTocLabel(reader.book.tocItems, reader.book.activeTocItemId),
                  )
                }
              />
            }
            tocItems={reader.book.tocItems}
            activeTocItemId={reader.book.activeTocItemId}
            preferences={preferences}
            onPreferencesChange={handlePreferencesChange}
          />
        }
        onToggleTheme={handleToggleAppTheme}
        onCloseBook={() => void closeBook()}
        onGoBack={withSession((session) => {
          session.goBackToPreviousLocation();
          // a jump back into the book, which takes the focus (the button may be disabled now)
          session.focus();
        })}
        onPageLeft={withSession((session) => session.goBackward())}
        onPageRight={withSession((session) => session.goForward())}
        onImport={() => void startOpening(reader.importBook())}
      />
      <main className="relative min-h-0 flex-1" aria-busy={busy}>
        <div
          ref={surfaceElement}
          className={`reader-surface h-full w-full ${reading ? "reader-surface--visible" : "reader-surface--hidden"}`}
          style={{ backgroundColor: PAGE_THEME_COLORS[preferences.pageTheme].background }}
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
            {/* first, so that it stays at the top of the view however long the grid below it is */}
            {errorBanner && (
              <p
                className="library-error mx-auto mb-8 max-w-xl rounded-xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700 shadow-sm"
                role="alert"
              >
                {errorBanner}
              </p>
            )}
            <LibraryView
              ref={libraryFocus}
              books={shelf.books}
              coverUrls={shelf.coverUrls}
              dataMenu={(disabled) => (
                <BackupMenu
                  busy={backup.backupAction}
                  disabled={disabled}
                  onCreate={backup.createBackup}
                  onRestore={backup.restoreBackup}
                />
              )}
              backupNotice={backup.backupNotice}
              disabled={busy || shelf.removingBookId !== null || backup.backupAction !== null}
              favoriteBusyId={shelf.favoriteBusyId}
              loading={screenState === "initializing"}
              removingBookId={shelf.removingBookId}
              unshownBookIds={recovery.unshownBooks()}
              onImport={() => void startOpening(reader.importBook())}
              onOpen={cardActions.open}
              onRemove={cardActions.remove}
              onToggleFavorite={cardActions.toggleFavorite}
              onBooksInView={shelf.showCoversOf}
            />
          </div>
        </div>
        <HighlightLayer highlights={highlights} reading={reading} returnFocus={() => focusBookOrLibrary()} />
      </main>
    </div>
  );
}
