// Reading positions: making them from the view's relocate detail and checking navigation input.
import { MAX_CFI_LENGTH, type ReadingLocator } from "../shared/types";

export const INVALID_LOCATION_MESSAGE = "A posição salva não é válida.";
export const INVALID_PROGRESS_MESSAGE = "A porcentagem informada não é válida.";
export const INVALID_ANNOTATION_CFI_MESSAGE = "A posição desta marcação não é válida.";

const CFI_PREFIX = "epubcfi(";

export const isCfiText = (value: unknown): value is string => typeof value === "string" && value.startsWith(CFI_PREFIX);

/** Keys in the order version, type, value, progress: the order reaches the stored JSON text. */
export function makeReadingLocator(cfi: string, progress: number): ReadingLocator {
  return { version: 1, type: "epub-cfi", value: cfi, progress };
}

export function locatorFromRelocate(detail: unknown): ReadingLocator | null {
  if (detail === null || typeof detail !== "object") return null;
  const { cfi, fraction } = detail as { cfi?: unknown; fraction?: unknown };
  if (!isCfiText(cfi)) return null;
  const progress = typeof fraction === "number" && Number.isFinite(fraction) ? Math.min(1, Math.max(0, fraction)) : 0;
  return makeReadingLocator(cfi, progress);
}

/** Accepted for navigation: version 1, type "epub-cfi" and a CFI text of any length. */
export function isNavigableLocator(locator: unknown): locator is ReadingLocator {
  if (locator === null || typeof locator !== "object") return false;
  const { version, type, value } = locator as Partial<ReadingLocator>;
  return version === 1 && type === "epub-cfi" && isCfiText(value);
}

export function isValidProgress(fraction: unknown): fraction is number {
  return typeof fraction === "number" && Number.isFinite(fraction) && fraction >= 0 && fraction <= 1;
}

export function isValidAnnotationCfi(cfi: unknown): cfi is string {
  return isCfiText(cfi) && cfi.length <= MAX_CFI_LENGTH;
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
  if (!isValidAnnotationCfi(cfi)) throw new Error(INVALID_ANNOTATION_CFI_MESSAGE);
  return cfi;
}
