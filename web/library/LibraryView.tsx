import { useMemo, useState } from "react";
import type { Book, BookId } from "../shared/types";
import type { BackupAction } from "../backup";
import { BackupMenu } from "./BackupMenu";
import { BookCard } from "./BookCard";
import { PlusIcon } from "../shared/icons";
import { CheckIcon, ShelfIcon } from "./icons";
import { LibraryToolbar } from "./LibraryToolbar";
import {
  normalizeSearchText,
  selectVisibleBooks,
  type LibraryFilter,
  type LibrarySortOrder,
} from "./libraryOrdering";

export interface LibraryViewProps {
  books: Book[];
  coverUrls: ReadonlyMap<BookId, string>;
  backupBusy: BackupAction;
  backupNotice: string | null;
  disabled: boolean;
  favoriteBusyId: BookId | null;
  loading: boolean;
  removingBookId: BookId | null;
  onImport: () => void;
  onOpen: (book: Book) => void;
  onRemove: (book: Book) => void;
  onToggleFavorite: (book: Book) => void;
  onCreateBackup: () => void;
  onRestoreBackup: () => void;
}

export function LibraryView(props: LibraryViewProps) {
  const { books, loading, disabled } = props;
  const [filter, setFilter] = useState<LibraryFilter>("all");
  const [searchText, setSearchText] = useState("");
  const [sortOrder, setSortOrder] = useState<LibrarySortOrder>("recent");

  const query = normalizeSearchText(searchText);
  const visibleBooks = useMemo(
    () => selectVisibleBooks(books, filter, query, sortOrder),
    [books, filter, query, sortOrder],
  );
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
            <BackupMenu
              busy={props.backupBusy}
              disabled={disabled}
              onCreate={props.onCreateBackup}
              onRestore={props.onRestoreBackup}
            />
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
            <span aria-hidden="true">{query ? "⌕" : "☆"}</span>
            <h2>{query ? "Nenhum livro encontrado" : "Nenhum favorito ainda"}</h2>
            <p>
              {query
                ? "Tente buscar por outro título ou autor."
                : "Use a estrela nas capas para reunir suas leituras preferidas."}
            </p>
          </div>
        )}

        {visibleBooks.length > 0 && (
          // keyed by filter and order so the grid's entry animation plays again on either change
          <div className="library-grid" key={`${filter}:${sortOrder}`}>
            {visibleBooks.map((book) => (
              <BookCard
                key={book.id}
                book={book}
                coverUrl={props.coverUrls.get(book.id)}
                disabled={disabled}
                favoriteBusy={props.favoriteBusyId === book.id}
                removing={props.removingBookId === book.id}
                onOpen={props.onOpen}
                onRemove={props.onRemove}
                onToggleFavorite={props.onToggleFavorite}
              />
            ))}
          </div>
        )}
      </section>
    </div>
  );
}
