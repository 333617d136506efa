import { memo, useDeferredValue, useMemo, useState, type CSSProperties, type ReactNode, type RefCallback } from "react";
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

  return (
    <div className="library-panel w-full px-5 py-8 sm:px-8">
      <section className="library-collection" aria-labelledby="library-title">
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
