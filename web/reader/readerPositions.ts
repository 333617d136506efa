// Reading positions: making them from the view's relocate detail and checking navigation input.
import type { ReadingLocator } from "../shared/types";
import {
  clampProgress,
  isBoundedCfi,
  isCfiText,
  isFiniteNumber,
  isNavigableLocator,
  isValidProgress,
  makeReadingLocator,
} from "../shared/readingLocator";

export const INVALID_LOCATION_MESSAGE = "A posição salva não é válida.";
export const INVALID_PROGRESS_MESSAGE = "A porcentagem informada não é válida.";
export const INVALID_ANNOTATION_CFI_MESSAGE = "A posição desta marcação não é válida.";

export function locatorFromRelocate(detail: unknown): ReadingLocator | null {
  if (detail === null || typeof detail !== "object") return null;
  const { cfi, fraction } = detail as { cfi?: unknown; fraction?: unknown };
  if (!isCfiText(cfi)) return null;
  const progress = isFiniteNumber(fraction) ? clampProgress(fraction) : 0;
  return makeReadingLocator(cfi, progress);
}

/**
 * The position a relocate reports in a section that is not part of the reading order (a notes
 * file, an answer key): the view counts such a section by where it stands in the spine, so a note
 * opened from the third chapter read as the end of the book. Its progress stays that of the
 * reading place left, when there is one; the CFI is where the reader is.
 */
export function outsideReadingOrder(locator: ReadingLocator, readingProgress: number | null): ReadingLocator {
  return readingProgress === null ? locator : makeReadingLocator(locator.value, readingProgress);
}

/** The spine index of the section a relocate detail reports, or -1. */
export function relocatedSection(detail: unknown): number {
  const current = (detail as { section?: { current?: unknown } } | null)?.section?.current;
  return typeof current === "number" && Number.isInteger(current) ? current : -1;
}

/** The argument checks of the session's navigation, throwing the message shown to the user. */
export function requireNavigableLocator(locator: unknown): ReadingLocator {
  if (!isNavigableLocator(locator)) throw new Error(INVALID_LOCATION_MESSAGE);
  return locator;
}

export function requireNavigableProgress(fraction: unknown): number {
  if (!isValidProgress(fraction)) throw new Error(INVALID_PROGRESS_MESSAGE);
  return fraction;
}

export function requireAnnotationCfi(cfi: unknown): string {
  if (!isBoundedCfi(cfi)) throw new Error(INVALID_ANNOTATION_CFI_MESSAGE);
  return cfi;
}
