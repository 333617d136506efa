// The reading locator, the one record that names a place in a book: how it is made and written
// as JSON, and the two ways of reading one back: leniently from our own database, strictly where a
// bad one must be refused.
import { MAX_CFI_LENGTH, type ReadingLocator } from "./types";

const CFI_PREFIX = "epubcfi(";

export const isCfiText = (value: unknown): value is string => typeof value === "string" && value.startsWith(CFI_PREFIX);

/** A CFI text short enough to store, navigate to or carry in a backup. */
export const isBoundedCfi = (value: unknown): value is string => isCfiText(value) && value.length <= MAX_CFI_LENGTH;

export const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export const clampProgress = (value: number): number => Math.min(1, Math.max(0, value));

/** A fraction of the book: a finite number in 0..1. */
export const isValidProgress = (value: unknown): value is number => isFiniteNumber(value) && value >= 0 && value <= 1;

/** Keys in the order version, type, value, progress: the order reaches the stored JSON text. */
export function makeReadingLocator(cfi: string, progress: number): ReadingLocator {
  return { version: 1, type: "epub-cfi", value: cfi, progress };
}

/** The stored JSON text, in key order whatever the object carries besides. */
export function serializeLocator(locator: ReadingLocator): string {
  return JSON.stringify(makeReadingLocator(locator.value, locator.progress));
}

/** The fields of an object of this locator version and type, or null: every reading checks this first. */
export function locatorFields(value: unknown): Record<string, unknown> | null {
  if (typeof value !== "object" || value === null) return null;
  const fields = value as Record<string, unknown>;
  return fields.version === 1 && fields.type === "epub-cfi" ? fields : null;
}

/** Navigation's test: a CFI text of any length; the progress is not looked at. */
export function isNavigableLocator(value: unknown): value is ReadingLocator {
  return isCfiText(locatorFields(value)?.value);
}

/** Strict reading of a parsed locator: a CFI text and a finite progress, kept as they are; null otherwise. */
export function readStrictLocator(value: unknown): ReadingLocator | null {
  const fields = locatorFields(value);
  if (!fields || !isCfiText(fields.value) || !isFiniteNumber(fields.progress)) return null;
  return makeReadingLocator(fields.value, fields.progress);
}

/** Lenient reading of a stored JSON text: any text as the value, the progress clamped into 0..1; null when it is no locator. */
export function readStoredLocator(text: unknown): ReadingLocator | null {
  if (typeof text !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const fields = locatorFields(value);
  if (!fields || typeof fields.value !== "string" || !isFiniteNumber(fields.progress)) return null;
  return makeReadingLocator(fields.value, clampProgress(fields.progress));
}
