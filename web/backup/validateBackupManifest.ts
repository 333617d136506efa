// The page's complete check of a backup manifest; the first failed rule is reported.
import { normalizePreferences } from "../shared/preferences";
import { fail, requireArray, requireDate, requireObject } from "./manifestFields";
import {
  validateBackupAnnotation,
  validateBackupBook,
  validateBackupBookmark,
  validateBackupReadingPosition,
  validateBackupSetting,
} from "./manifestRecords";
import { BACKUP_FORMAT, BACKUP_VERSION, type BackupData, type BackupManifest } from "./manifestTypes";

export const BACKUP_LIMITS = {
  books: 10_000,
  readingPositions: 10_000,
  annotations: 1_000_000,
  bookmarks: 1_000_000,
  settings: 1_000,
} as const;

function validateList<T>(value: unknown, label: string, limit: number, validate: (record: unknown) => T): T[] {
  return requireArray(value, label, limit).map((record) => validate(record));
}

export function assertUnique(values: readonly string[], group: string): void {
  if (new Set(values).size !== values.length) fail(`O backup contém ${group} duplicados.`);
}

const positionKey = (record: { bookId: string; cfi: string }) => `${record.bookId}\u0000${record.cfi}`;

function validateData(value: unknown): BackupData {
  const data = requireObject(value, "Os dados do backup");
  const books = validateList(data.books, "A lista de livros", BACKUP_LIMITS.books, validateBackupBook);
  const readingPositions = validateList(
    data.readingPositions,
    "As posições de leitura",
    BACKUP_LIMITS.readingPositions,
    validateBackupReadingPosition,
  );
  const annotations = validateList(data.annotations, "As marcações", BACKUP_LIMITS.annotations, validateBackupAnnotation);
  const bookmarks = validateList(data.bookmarks, "Os marcadores", BACKUP_LIMITS.bookmarks, validateBackupBookmark);
  const settings = validateList(data.settings, "As configurações", BACKUP_LIMITS.settings, validateBackupSetting);

  assertUnique(books.map((book) => book.id), "identificadores de livros");
  assertUnique(books.map((book) => book.storedPath.toLowerCase()), "caminhos de livros");
  assertUnique(books.map((book) => book.fileHash), "hashes de livros");
  assertUnique(readingPositions.map((position) => position.bookId), "progressos para o mesmo livro");
  assertUnique(annotations.map((annotation) => annotation.id), "identificadores de marcações");
  assertUnique(annotations.map(positionKey), "posições de marcações");
  assertUnique(bookmarks.map((bookmark) => bookmark.id), "identificadores de marcadores");
  assertUnique(bookmarks.map(positionKey), "posições de marcadores");
  assertUnique(settings.map((setting) => setting.key), "chaves de configurações");

  const bookIds = new Set(books.map((book) => book.id));
  const orphaned = (records: readonly { bookId: string }[]) => records.some((record) => !bookIds.has(record.bookId));
  if (orphaned(readingPositions) || orphaned(annotations) || orphaned(bookmarks)) {
    fail("O backup contém dados ligados a um livro inexistente.");
  }

  return { books, readingPositions, annotations, bookmarks, settings };
}

/** Checks any parsed JSON value and returns a fresh manifest made only of validated fields. */
export function validateBackupManifest(value: unknown): BackupManifest {
  const manifest = requireObject(value, "O backup");
  if (manifest.format !== BACKUP_FORMAT || manifest.version !== BACKUP_VERSION) {
    fail("Este arquivo não é um backup compatível do LUMENPAGE.");
  }
  const data = validateData(manifest.data);
  const createdAt = requireDate(manifest.createdAt, "Data de criação do backup");
  const preferences = { ...normalizePreferences(manifest.preferences) };
  return { format: BACKUP_FORMAT, version: BACKUP_VERSION, createdAt, preferences, data };
}
