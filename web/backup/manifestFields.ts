// Typed getters for an untrusted manifest: each returns the value or throws a text for the user.
import { MAX_CFI_LENGTH, type ReadingLocator } from "../shared/types";
import { isCfiText, isValidProgress, locatorFields, makeReadingLocator } from "../shared/readingLocator";

export const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const SHA256_HEX_PATTERN = /^[0-9a-f]{64}$/i;
export const COVER_PATH_PATTERN = /^library\/covers\/([0-9a-f-]{36})\.(?:avif|gif|jpg|jpeg|png|webp)$/i;

const MAX_DATE_LENGTH = 64;
const MAX_UUID_LENGTH = 36;

export type JsonObject = Record<string, unknown>;

export function fail(message: string): never {
  throw new Error(message);
}

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function requireObject(value: unknown, label: string): JsonObject {
  if (!isJsonObject(value)) fail(`${label} não possui a estrutura esperada.`);
  return value;
}

export function requireArray(value: unknown, label: string, limit: number): unknown[] {
  if (!Array.isArray(value) || value.length > limit) fail(`${label} é inválido ou excede o limite permitido.`);
  return value;
}

export function requireText(value: unknown, label: string, maxLength: number): string {
  if (typeof value !== "string" || value.trim().length === 0 || value.length > maxLength) {
    fail(`${label} é inválido.`);
  }
  return value;
}

export function optionalText(value: unknown, label: string, maxLength: number): string | null {
  return value === null ? null : requireText(value, label, maxLength);
}

export function requireDate(value: unknown, label: string): string {
  const text = requireText(value, label, MAX_DATE_LENGTH);
  if (Number.isNaN(Date.parse(text))) fail(`${label} contém uma data inválida.`);
  return text;
}

export function requireProgress(value: unknown, label: string): number {
  if (!isValidProgress(value)) fail(`${label} é inválido.`);
  return value;
}

export function requireUuid(value: unknown, label: string): string {
  const text = requireText(value, label, MAX_UUID_LENGTH);
  if (!UUID_PATTERN.test(text)) fail(`${label} é inválido.`);
  return text;
}

export function requireCfi(value: unknown, label: string): string {
  const text = requireText(value, label, MAX_CFI_LENGTH);
  if (!isCfiText(text)) fail(`${label} não contém uma posição EPUB válida.`);
  return text;
}

/** Integer in 0..2^53-1 (the largest integer a double holds exactly) and at least `min`. */
export function isWholeNumber(value: unknown, min: number): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= min;
}

export function validateLocator(value: unknown, label: string): ReadingLocator {
  const locator = locatorFields(requireObject(value, label)) ?? fail(`${label} não contém uma posição compatível.`);
  return makeReadingLocator(
    requireCfi(locator.value, `${label}: CFI`),
    requireProgress(locator.progress, `${label}: progresso`),
  );
}
