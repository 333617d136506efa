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

/** The argument checks of the session's navigation, throwing the message shown to the user. */
export function requireNavigableLocator(locator: unknown): ReadingLocator {
  if (!isNavigableLocator(locator)) throw new Error(INVALID_LOCATION_MESSAGE);
  return locator;
}

export function requireProgress(fraction: unknown): number {
  if (!isValidProgress(fraction)) throw new Error(INVALID_PROGRESS_MESSAGE);
  return fraction;
}

export function requireAnnotationCfi(cfi: unknown): string {
  if (!isBoundedCfi(cfi)) throw new Error(INVALID_ANNOTATION_CFI_MESSAGE);
  return cfi;
}
