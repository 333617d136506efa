import {
  memo,
  useDeferredValue,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type FocusEvent,
  type ReactNode,
  type Ref,
  type RefCallback,
} from "react";
import type { Book, BookId } from "../shared/types";
import { BookCard } from "./BookCard";
import { CheckIcon, PlusIcon, ShelfIcon } from "../shared/icons";
import { LibraryToolbar } from "./LibraryToolbar";
import {
  filterBooks,
  normalizeSearchText,
  sortBooks,
  type LibraryFilter,
  type LibrarySortOrder,
} from "./libraryOrdering";
import { useBooksInView } from "./useBooksInView";
import { useGridWindow } from "./useGridWindow";
import { focusIfAble, focusIsLost, useFocusKept } from "../shared/keyboardFocus";

/** What the shell asks of the library's keyboard focus. */
export interface LibraryFocus {
  /** Puts the focus on the book's card (its open button), or on the import button without one. */
  focusBook(id: BookId | null): void;
}

export interface LibraryViewProps {
  books: Book[];
  coverUrls: ReadonlyMap<BookId, string>;
  /** The data menu beside the import button, drawn by the shell, disabled while the library is. */
  dataMenu: (disabled: boolean) => ReactNode;
  backupNotice: string | null;
  disabled: boolean;
  favoriteBusyId: BookId | null;
  loading: boolean;
  removingBookId: BookId | null;
  /** Books that could not be shown the last times they were opened. */
  unshownBookIds?: ReadonlySet<BookId>;
  onImport: () => void;
  onOpen: (book: Book) => void;
  onRemove: (book: Book) => void;
  onToggleFavorite: (book: Book) => void;
  /** The books whose cards are in view (or about to be), whenever that changes. */
  onBooksInView?: (ids: BookId[]) => void;
  ref?: Ref<LibraryFocus>;
}

const NO_BOOKS: ReadonlySet<BookId> = new Set();

interface LibraryGridProps {
  books: Book[];
  /** Names the list shown: the search it answers. */
  view: string;
  coverUrls: ReadonlyMap<BookId, string>;
  disabled: boolean;
  favoriteBusyId: BookId | null;
  removingBookId: BookId | null;
  unshownBookIds: ReadonlySet<BookId>;
  onOpen: (book: Book) => void;
  onRemove: (book: Book) => void;
  onToggleFavorite: (book: Book) => void;
  cardRef: (id: BookId) => RefCallback<HTMLElement>;
}

// Memoised: a keystroke re-renders the view for the field at once, while the grid waits for the
// deferred query and is not even walked until then.
const LibraryGrid = memo(function LibraryGrid(props: LibraryGridProps) {
  const [grid, setGrid] = useState<HTMLDivElement | null>(null);
  const shown = useGridWindow(grid, props.books.length, props.view);
  const space = {
    "--grid-space-before": `${shown.spaceBefore}px`,
    "--grid-space-after": `${shown.spaceAfter}px`,
  } as CSSProperties;
  return (
    <div className="library-grid" ref={setGrid} style={space}>
      {props.books.slice(shown.start, shown.end).map((book) => (
        <BookCard
          key={book.id}
          book={book}
          coverUrl={props.coverUrls.get(book.id)}
          disabled={props.disabled}
          favoriteBusy={props.favoriteBusyId === book.id}
          removing={props.removingBookId === book.id}
          unshown={props.unshownBookIds.has(book.id)}
          onOpen={props.onOpen}
          onRemove={props.onRemove}
          onToggleFavorite={props.onToggleFavorite}
          cardRef={props.cardRef(book.id)}
        />
      ))}
    </div>
  );
});

export function LibraryView(props: LibraryViewProps) {
  const { books, loading, disabled } = props;
  const [filter, setFilter] = useState<LibraryFilter>("all");
  const [searchText, setSearchText] = useState("");
  const [sortOrder, setSortOrder] = useState<LibrarySortOrder>("recent");

  const query = normalizeSearchText(searchText);
  // the field shows each keystroke at once; the grid follows when the page has time
  const gridQuery = useDeferredValue(query);
  const sortedBooks = useMemo(() => sortBooks(books, sortOrder), [books, sortOrder]);
  const visibleBooks = useMemo(
    () => filterBooks(sortedBooks, filter, gridQuery),
    [sortedBooks, filter, gridQuery],
  );
  const cardRef = useBooksInView(props.onBooksInView);
  const favoriteCount = useMemo(() => books.filter((book) => book.isFavorite).length, [books]);
  const focus = useLibraryFocus(props, visibleBooks);

  return (
    <div className="library-panel w-full px-5 py-8 sm:px-8">
      <section className="library-collection" aria-labelledby="library-title" ref={focus.panel} onFocus={focus.noteFocus}>
        <header className="library-collection__header">
          <div>
            <p className="library-eyebrow">Coleção local</p>
            <h1 id="library-title">Minha biblioteca</h1>
            <p>
              {loading
                ? "Preparando seus livros…"
                : "Suas leituras, marcações e preferências permanecem somente neste computador."}
            </p>
          </div>
          <div className="library-header-actions">
            {props.dataMenu(disabled)}
            <button
              ref={focus.importButton}
              type="button"
              className="brand-primary-button shrink-0"
              disabled={disabled}
              onClick={props.onImport}
            >
              <PlusIcon />
              {disabled ? "Aguarde…" : "Importar EPUB"}
            </button>
          </div>
        </header>

        {props.backupNotice && (
          <p className="library-backup-notice" role="status">
            <CheckIcon />
            {props.backupNotice}
          </p>
        )}

        {books.length > 0 && (
          <LibraryToolbar
            filter={filter}
            sortOrder={sortOrder}
            searchText={searchText}
            totalCount={books.length}
            favoriteCount={favoriteCount}
            visibleCount={visibleBooks.length}
            onFilterChange={setFilter}
            onSortOrderChange={setSortOrder}
            onSearchTextChange={setSearchText}
          />
        )}

        {books.length === 0 && !loading && (
          <div className="library-empty">
            <span aria-hidden="true">
              <ShelfIcon />
            </span>
            <h2>Sua estante está vazia</h2>
            <p>Importe um EPUB para começar sua coleção particular.</p>
          </div>
        )}

        {books.length > 0 && visibleBooks.length === 0 && (
          <div className="library-empty library-empty--compact">
            <span aria-hidden="true">{gridQuery ? "⌕" : "☆"}</span>
            <h2>{gridQuery ? "Nenhum livro encontrado" : "Nenhum favorito ainda"}</h2>
            <p>
              {gridQuery
                ? "Tente buscar por outro título ou autor."
                : "Use a estrela nas capas para reunir suas leituras preferidas."}
            </p>
          </div>
        )}

        {visibleBooks.length > 0 && (
          // keyed by filter and order so the grid's entry animation plays again on either change
          <LibraryGrid
            key={`${filter}:${sortOrder}`}
            books={visibleBooks}
            view={gridQuery}
            coverUrls={props.coverUrls}
            disabled={disabled}
            favoriteBusyId={props.favoriteBusyId}
            removingBookId={props.removingBookId}
            unshownBookIds={props.unshownBookIds ?? NO_BOOKS}
            onOpen={props.onOpen}
            onRemove={props.onRemove}
            onToggleFavorite={props.onToggleFavorite}
            cardRef={cardRef}
          />
        )}
      </section>
    </div>
  );
}

/**
 * The library's keyboard focus. A control disabled while the shell is busy, or a star while its
 * book's favourite is stored, has the focus back afterwards; when the card that held the focus
 * leaves the grid (its book removed, or no longer a favourite under "Favoritos") the card that
 * takes its place gets it, else the one before it, else the import button.
 */
function useLibraryFocus(props: LibraryViewProps, visibleBooks: Book[]) {
  const panel = useRef<HTMLElement>(null);
  const importButton = useRef<HTMLButtonElement>(null);
  /** The card that had the focus last, and its place in the grid. */
  const focusedCard = useRef<{ id: BookId; index: number } | null>(null);
  /** A card (or the import button, for null) to focus once it can take it. */
  const wanted = useRef<{ id: BookId | null } | null>(null);
  const [request, setRequest] = useState(0);

  useFocusKept(panel, props.disabled);
  useFocusKept(panel, props.favoriteBusyId !== null);

  useImperativeHandle(props.ref, () => ({
    focusBook: (id) => {
      wanted.current = { id };
      setRequest((value) => value + 1);
    },
  }));

  function noteFocus(event: FocusEvent<HTMLElement>) {
    const id = (event.target as Element).closest<HTMLElement>("[data-book-id]")?.dataset.bookId;
    const index = id === undefined ? -1 : visibleBooks.findIndex((book) => book.id === id);
    focusedCard.current = index < 0 ? null : { id: visibleBooks[index].id, index };
  }

  useLayoutEffect(() => {
    const left = focusedCard.current;
    if (left && !visibleBooks.some((book) => book.id === left.id)) {
      focusedCard.current = null;
      if (focusIsLost()) wanted.current = { id: visibleBooks[Math.min(left.index, visibleBooks.length - 1)]?.id ?? null };
    }
    const target = wanted.current;
    if (!target || !focusIsLost()) {
      wanted.current = null;
      return;
    }
    const cards = panel.current?.querySelectorAll<HTMLElement>("[data-book-id]") ?? [];
    const card = target.id === null ? null : [...cards].find((element) => element.dataset.bookId === target.id);
    const button = card?.querySelector<HTMLElement>(".library-cover-card__open") ?? importButton.current;
    // a control still disabled by the shell's busy state takes the focus at a later render
    if (focusIfAble(button)) wanted.current = null;
  }, [visibleBooks, request, props.disabled]);

  return { panel, importButton, noteFocus };
}
