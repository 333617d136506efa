// Turn the rows that the database answers into the page's records, refusing rows that make no sense.
import {
  isAnnotationColor,
  type Annotation,
  type Book,
  type Bookmark,
  type StoredBook,
} from "../shared/types";
import { clampProgress, isCfiText, isFiniteNumber } from "../shared/readingLocator";

export { isAnnotationColor };

export type SqlRow = Record<string, unknown>;

function isFilledText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** A `books` row as stored: the favourite flag is 0 or 1 in its column. */
export function mapStoredBookRow(row: SqlRow): StoredBook {
  return { ...row, isFavorite: row.isFavorite === 1 } as StoredBook;
}

export function mapBookRow(row: SqlRow): Book {
  return {
    ...mapStoredBookRow(row),
    readingProgress: isFiniteNumber(row.readingProgress) ? clampProgress(row.readingProgress) : null,
  };
}

export function mapAnnotationRow(row: SqlRow): Annotation | null {
  if (!isFilledText(row.id) || !isFilledText(row.bookId) || !isCfiText(row.cfi)) return null;
  if (!Number.isInteger(row.sectionIndex) || (row.sectionIndex as number) < 0) return null;
  if (!isFilledText(row.selectedText) || !isAnnotationColor(row.color)) return null;
  return { ...row } as unknown as Annotation;
}

export function mapBookmarkRow(row: SqlRow): Bookmark | null {
  if (!isFilledText(row.id) || !isFilledText(row.bookId) || !isCfiText(row.cfi)) return null;
  if (!isFiniteNumber(row.progress)) return null;
  const label = typeof row.label === "string" ? row.label.trim() : "";
  if (label === "" || !isFilledText(row.createdAt) || !isFilledText(row.updatedAt)) return null;
  return { ...row, progress: clampProgress(row.progress), label } as unknown as Bookmark;
}
