// Turn the rows that the database answers into the page's records, refusing rows that make no sense.
import {
  isAnnotationColor,
  type Annotation,
  type Book,
  type Bookmark,
  type ReadingLocator,
} from "../shared/types";

export { isAnnotationColor };

export type SqlRow = Record<string, unknown>;

const CFI_PREFIX = "epubcfi(";

function clampProgress(value: number): number {
  return Math.min(1, Math.max(0, value));
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function isFilledText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

function isCfi(value: unknown): value is string {
  return typeof value === "string" && value.startsWith(CFI_PREFIX);
}

export function mapBookRow(row: SqlRow): Book {
  return {
    ...row,
    isFavorite: row.isFavorite === 1,
    readingProgress: isFiniteNumber(row.readingProgress) ? clampProgress(row.readingProgress) : null,
  } as Book;
}

export function parseStoredLocator(text: unknown): ReadingLocator | null {
  if (typeof text !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const locator = value as Record<string, unknown>;
  if (locator.version !== 1 || locator.type !== "epub-cfi") return null;
  if (typeof locator.value !== "string" || !isFiniteNumber(locator.progress)) return null;
  return { version: 1, type: "epub-cfi", value: locator.value, progress: clampProgress(locator.progress) };
}

export function mapAnnotationRow(row: SqlRow): Annotation | null {
  if (!isFilledText(row.id) || !isFilledText(row.bookId) || !isCfi(row.cfi)) return null;
  if (!Number.isInteger(row.sectionIndex) || (row.sectionIndex as number) < 0) return null;
  if (!isFilledText(row.selectedText) || !isAnnotationColor(row.color)) return null;
  return { ...row } as unknown as Annotation;
}

export function mapBookmarkRow(row: SqlRow): Bookmark | null {
  if (!isFilledText(row.id) || !isFilledText(row.bookId) || !isCfi(row.cfi)) return null;
  if (!isFiniteNumber(row.progress)) return null;
  const label = typeof row.label === "string" ? row.label.trim() : "";
  if (label === "" || !isFilledText(row.createdAt) || !isFilledText(row.updatedAt)) return null;
  return { ...row, progress: clampProgress(row.progress), label } as unknown as Bookmark;
}
