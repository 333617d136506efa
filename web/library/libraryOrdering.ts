import type { Book } from "../shared/types";

export type LibraryFilter = "all" | "favorites";
export type LibrarySortOrder = "recent" | "added" | "title" | "author";

/** Sort orders in the order of the sort list, with their labels. */
export const LIBRARY_SORT_OPTIONS: ReadonlyArray<{ value: LibrarySortOrder; label: string }> = [
  { value: "recent", label: "Últimos abertos" },
  { value: "added", label: "Adicionados recentemente" },
  { value: "title", label: "Título: A–Z" },
  { value: "author", label: "Autor: A–Z" },
];

export const COVER_FALLBACK_TONES = ["clay", "forest", "ink", "sand"] as const;
export type CoverTone = (typeof COVER_FALLBACK_TONES)[number];

export const COMPLETED_PERCENT = 98;

export type BookStatusValue = "completed" | "reading" | "not-started";
export interface BookStatus {
  value: BookStatusValue;
  label: string;
}

export const libraryCollator = new Intl.Collator("pt-BR", { numeric: true, sensitivity: "base" });

export function pickCoverTone(book: Book): CoverTone {
  let sum = 0;
  for (const character of book.id) sum += character.charCodeAt(0);
  return COVER_FALLBACK_TONES[sum % COVER_FALLBACK_TONES.length];
}

export function normalizeSearchText(text: string): string {
  return text.trim().normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLocaleLowerCase();
}

export function parseTimestamp(text: string): number {
  const time = Date.parse(text);
  return Number.isNaN(time) ? 0 : time;
}

export function getBookProgress(book: Book): number {
  const progress = book.readingProgress ?? 0;
  return Math.min(1, Math.max(0, progress));
}

export function getReadingStatus(percent: number): BookStatus {
  if (percent >= COMPLETED_PERCENT) return { value: "completed", label: "Concluído" };
  if (percent > 0) return { value: "reading", label: "Lendo" };
  return { value: "not-started", label: "Não iniciado" };
}

/** The time a time order sorts a book by, newest first. */
function sortTime(book: Book, order: "added" | "recent"): number {
  return parseTimestamp(order === "added" ? book.addedAt : (book.lastOpenedAt ?? book.addedAt));
}

/** A time order: the newer book first, equal times by title. */
function newestFirst(a: Book, timeA: number, b: Book, timeB: number): number {
  return timeB - timeA || libraryCollator.compare(a.title, b.title);
}

export function compareBooks(a: Book, b: Book, order: LibrarySortOrder): number {
  // the title's comparison only where the order needs it: a sort of thousands of books makes
  // tens of thousands of comparisons
  const byTitle = () => libraryCollator.compare(a.title, b.title);
  switch (order) {
    case "title":
      return byTitle() || libraryCollator.compare(a.author ?? "", b.author ?? "");
    case "author": {
      const authorA = (a.author ?? "").trim();
      const authorB = (b.author ?? "").trim();
      if (authorA && !authorB) return -1;
      if (!authorA && authorB) return 1;
      if (authorA && authorB) return libraryCollator.compare(authorA, authorB) || byTitle();
      return byTitle();
    }
    case "added":
    case "recent":
      return newestFirst(a, sortTime(a, order), b, sortTime(b, order));
  }
}

/** The books in the sort order, stably (equal books keep the repository's order). */
export function sortBooks(books: readonly Book[], order: LibrarySortOrder): Book[] {
  if (order === "title" || order === "author") return [...books].sort((a, b) => compareBooks(a, b, order));
  // each book's time parsed once, not twice in each of tens of thousands of comparisons
  const timed = books.map((book) => ({ book, time: sortTime(book, order) }));
  timed.sort((a, b) => newestFirst(a.book, a.time, b.book, b.time));
  return timed.map(({ book }) => book);
}

interface SearchKeys {
  title: string;
  author: string;
}

// The normalised title and author of each book record, made once: a keystroke in the search
// field then only compares texts. A record changed by the shell is a new object, so it is
// normalised again.
const searchKeys = new WeakMap<Book, SearchKeys>();

function searchKeysOf(book: Book): SearchKeys {
  let keys = searchKeys.get(book);
  if (!keys) {
    keys = { title: normalizeSearchText(book.title), author: normalizeSearchText(book.author ?? "") };
    searchKeys.set(book, keys);
  }
  return keys;
}

/** The books of a list, in its order, that the filter and the normalised search keep. */
export function filterBooks(books: readonly Book[], filter: LibraryFilter, normalizedQuery: string): Book[] {
  return books.filter((book) => {
    if (filter === "favorites" && !book.isFavorite) return false;
    if (normalizedQuery === "") return true;
    const keys = searchKeysOf(book);
    return keys.title.includes(normalizedQuery) || keys.author.includes(normalizedQuery);
  });
}
