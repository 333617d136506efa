// The statements that more than one caller sends: the repositories and the backup's export and
// restore read and write these tables through the same text and the same order of values.
import type { Annotation, Book, Bookmark } from "../shared/types";
import type { SqlValue } from "../platform/sql";

/** A book's row as the library and the backup both store it: everything but the progress. */
export type BookRowValues = Omit<Book, "readingProgress">;

export const INSERT_BOOK = `
  INSERT INTO books (
    id, file_name, stored_path, file_hash, file_size, title, author,
    cover_path, is_favorite, added_at, last_opened_at
  ) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)`;

export const bookValues = (b: BookRowValues): SqlValue[] => [
  b.id,
  b.fileName,
  b.storedPath,
  b.fileHash,
  b.fileSize,
  b.title,
  b.author,
  b.coverPath,
  b.isFavorite ? 1 : 0,
  b.addedAt,
  b.lastOpenedAt,
];

/** Every column of a highlight under its record's name; callers add their WHERE and ORDER BY. */
export const SELECT_ANNOTATIONS = `
  SELECT
    id AS id,
    book_id AS bookId,
    cfi AS cfi,
    section_index AS sectionIndex,
    selected_text AS selectedText,
    color AS color,
    note AS note,
    created_at AS createdAt,
    updated_at AS updatedAt
  FROM annotations`;

export const INSERT_ANNOTATION = `
  INSERT INTO annotations (
    id, book_id, cfi, section_index, selected_text, color, note,
    created_at, updated_at
  ) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)`;

export const annotationValues = (a: Annotation): SqlValue[] => [
  a.id,
  a.bookId,
  a.cfi,
  a.sectionIndex,
  a.selectedText,
  a.color,
  a.note,
  a.createdAt,
  a.updatedAt,
];

/** Every column of a bookmark under its record's name; callers add their WHERE and ORDER BY. */
export const SELECT_BOOKMARKS = `
  SELECT
    id AS id,
    book_id AS bookId,
    cfi AS cfi,
    progress AS progress,
    label AS label,
    created_at AS createdAt,
    updated_at AS updatedAt
  FROM bookmarks`;

export const INSERT_BOOKMARK = `
  INSERT INTO bookmarks (
    id, book_id, cfi, progress, label, created_at, updated_at
  ) VALUES ($1, $2, $3, $4, $5, $6, $7)`;

export const bookmarkValues = (b: Bookmark): SqlValue[] => [
  b.id,
  b.bookId,
  b.cfi,
  b.progress,
  b.label,
  b.createdAt,
  b.updatedAt,
];
