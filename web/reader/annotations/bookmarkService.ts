// Bookmarks of a library book over their repository, with the checks of a title and a position.
import { storesRecords } from "./recordStorage";
import type { BookmarkRepository } from "../../persistence";
import { clampProgress, isBoundedCfi, isFiniteNumber, locatorFields, makeReadingLocator } from "../../shared/readingLocator";
import type { BookId, Bookmark, ReadingLocator } from "../../shared/types";
import { RECORD_TEXT_LIMITS, cutText } from "../../shared/recordLimits";

export const MAX_BOOKMARK_LABEL_LENGTH = RECORD_TEXT_LIMITS.bookmarkLabel;

const INVALID_BOOK = "O livro do marcador é inválido.";
const INVALID_POSITION = "A posição atual do livro não é válida.";
const MISSING_TITLE = "O marcador precisa de um título.";

export function requireBookId(bookId: unknown): BookId {
  const trimmed = typeof bookId === "string" ? bookId.trim() : "";
  if (trimmed === "") throw new Error(INVALID_BOOK);
  return trimmed;
}

/** A copy of the position with its progress limited to 0..1; refuses anything else. */
export function validateBookmarkLocator(locator: unknown): ReadingLocator {
  const fields = locatorFields(locator);
  if (!fields || !isBoundedCfi(fields.value) || !isFiniteNumber(fields.progress)) throw new Error(INVALID_POSITION);
  return makeReadingLocator(fields.value, clampProgress(fields.progress));
}

/** Single blanks, trimmed, then cut to the limit (a cut may leave a blank at the end, never half a pair). */
export function cleanBookmarkLabel(label: string): string {
  return cutText(label.replace(/\s+/g, " ").trim(), MAX_BOOKMARK_LABEL_LENGTH);
}

export class BookmarkService {
  constructor(readonly repository: Pick<BookmarkRepository, "listByBook" | "save" | "delete">) {}

  async list(bookId: BookId): Promise<Bookmark[]> {
    const id = requireBookId(bookId);
    if (!storesRecords()) return [];
    return this.repository.listByBook(id);
  }

  /** Stores a bookmark; one already at the same CFI keeps its id and creation time. */
  async save(bookId: BookId, locator: ReadingLocator, label: string): Promise<Bookmark> {
    const id = requireBookId(bookId);
    const position = validateBookmarkLocator(locator);
    const title = cleanBookmarkLabel(typeof label === "string" ? label : "");
    if (title === "") throw new Error(MISSING_TITLE);
    const time = new Date().toISOString();
    const bookmark: Bookmark = {
      id: crypto.randomUUID(),
      bookId: id,
      cfi: position.value,
      progress: position.progress,
      label: title,
      createdAt: time,
      updatedAt: time,
    };
    if (!storesRecords()) return bookmark;
    return this.repository.save(bookmark);
  }

  async delete(bookmark: Bookmark): Promise<void> {
    if (storesRecords()) await this.repository.delete(bookmark.id, bookmark.bookId);
  }
}
