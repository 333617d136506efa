import { useRef } from "react";
import { ChevronIcon, SearchIcon, SortIcon } from "../shared/icons";
import { LIBRARY_SORT_OPTIONS, type LibraryFilter, type LibrarySortOrder } from "./libraryOrdering";

export interface LibraryToolbarProps {
  filter: LibraryFilter;
  sortOrder: LibrarySortOrder;
  searchText: string;
  totalCount: number;
  favoriteCount: number;
  visibleCount: number;
  onFilterChange: (filter: LibraryFilter) => void;
  onSortOrderChange: (order: LibrarySortOrder) => void;
  onSearchTextChange: (text: string) => void;
}

export function LibraryToolbar({
  filter,
  sortOrder,
  searchText,
  totalCount,
  favoriteCount,
  visibleCount,
  onFilterChange,
  onSortOrderChange,
  onSearchTextChange,
}: LibraryToolbarProps) {
  const searchField = useRef<HTMLInputElement>(null);
  // the "×" leaves with the text it clears: the focus goes back to the field first
  const clearSearch = () => {
    searchField.current?.focus();
    onSearchTextChange("");
  };
  return (
    <div className="library-toolbar">
      <div className="library-filter" role="group" aria-label="Filtrar biblioteca">
        <button type="button" aria-pressed={filter === "all"} onClick={() => onFilterChange("all")}>
          Todos <span>{totalCount}</span>
        </button>
        <button type="button" aria-pressed={filter === "favorites"} onClick={() => onFilterChange("favorites")}>
          Favoritos <span>{favoriteCount}</span>
        </button>
      </div>
      <label className="library-sort">
        <SortIcon className="library-sort__icon" />
        <span className="sr-only">Ordenar biblioteca</span>
        <select value={sortOrder} onChange={(event) => onSortOrderChange(event.target.value as LibrarySortOrder)}>
          {LIBRARY_SORT_OPTIONS.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <ChevronIcon className="library-sort__chevron" />
      </label>
      <label className="library-search">
        <SearchIcon />
        <span className="sr-only">Buscar livros por título ou autor</span>
        <input
          ref={searchField}
          type="search"
          value={searchText}
          placeholder="Buscar por título ou autor"
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => onSearchTextChange(event.target.value)}
        />
        {searchText !== "" && (
          <button type="button" aria-label="Limpar busca" onClick={clearSearch}>
            ×
          </button>
        )}
      </label>
      <p aria-live="polite">
        {visibleCount} {visibleCount === 1 ? "livro" : "livros"}
      </p>
    </div>
  );
}
