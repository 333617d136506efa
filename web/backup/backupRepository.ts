// Every row of every table of reader.db, read out for a backup and replaced whole on restore.
import { SqlConnection, type SqlValue } from "../platform";
import type { ReadingLocator } from "../shared/types";
import { readStrictLocator, serializeLocator } from "../shared/readingLocator";
import type { BackupBook, BackupData, ReadingPositionRecord } from "./manifestTypes";

export const DATABASE_URL = "sqlite:reader.db";

const SELECT_BOOKS = `
  SELECT id, file_name AS fileName, stored_path AS storedPath, file_hash AS fileHash,
    file_size AS fileSize, title, author, cover_path AS coverPath, is_favorite AS isFavorite,
    added_at AS addedAt, last_opened_at AS lastOpenedAt
  FROM books
  ORDER BY added_at`;
const SELECT_READING_POSITIONS = `
  SELECT book_id AS bookId, locator_json AS locatorJson, progress, updated_at AS updatedAt
  FROM reading_positions
  ORDER BY book_id`;
const SELECT_ANNOTATIONS = `
  SELECT id, book_id AS bookId, cfi, section_index AS sectionIndex, selected_text AS selectedText,
    color, note, created_at AS createdAt, updated_at AS updatedAt
  FROM annotations
  ORDER BY book_id, section_index, created_at`;
const SELECT_BOOKMARKS = `
  SELECT id, book_id AS bookId, cfi, progress, label, created_at AS createdAt, updated_at AS updatedAt
  FROM bookmarks
  ORDER BY book_id, progress, created_at`;
const SELECT_SETTINGS = `
  SELECT key, value_json AS valueJson, updated_at AS updatedAt
  FROM settings
  ORDER BY key`;

// Dependent tables first, so no row ever points at a deleted book.
const DELETE_ALL = [
  "DELETE FROM bookmarks",
  "DELETE FROM annotations",
  "DELETE FROM reading_positions",
  "DELETE FROM settings",
  "DELETE FROM books",
];

const INSERT_BOOK = `
  INSERT INTO books (
    id, file_name, stored_path, file_hash, file_size, title, author,
    cover_path, is_favorite, added_at, last_opened_at
  ) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)`;
const INSERT_READING_POSITION =
  "INSERT INTO reading_positions (book_id, locator_json, progress, updated_at) VALUES ($1, $2, $3, $4)";
const INSERT_ANNOTATION = `
  INSERT INTO annotations (
    id, book_id, cfi, section_index, selected_text, color, note,
    created_at, updated_at
  ) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)`;
const INSERT_BOOKMARK = `
  INSERT INTO bookmarks (
    id, book_id, cfi, progress, label, created_at, updated_at
  ) VALUES ($1, $2, $3, $4, $5, $6, $7)`;
const INSERT_SETTING = "INSERT INTO settings (key, value_json, updated_at) VALUES ($1, $2, $3)";

// The host's record of a restore whose library swap is still to come (src/dispatch/restore_recovery.h).
const CLEAR_RESTORE_RECORD = "DELETE FROM _lumenpage_restore_journal";
const INSERT_RESTORE_RECORD = "INSERT INTO _lumenpage_restore_journal (id, staging) VALUES (1, $1)";

/**
 * What a replace writes into the host's restore record, in the same transaction as the rows: the
 * staging folder whose swap the host still has to make, or null to clear the record.
 */
export interface RestoreRecord {
  staging: string | null;
}

type BookRow = Omit<BackupBook, "isFavorite"> & { isFavorite: unknown };
type ReadingPositionRow = Omit<ReadingPositionRecord, "locator"> & { locatorJson: string };

const CORRUPT_LOCATOR = "Uma posição de leitura salva está corrompida.";

/** Strict reading of a stored locator: a backup must not carry a position it cannot reopen. */
export function parseExportedLocator(text: string): ReadingLocator {
  const locator = readStrictLocator(JSON.parse(text));
  if (!locator) throw new Error(CORRUPT_LOCATOR);
  return locator;
}

type Statement = [query: string, values: SqlValue[]];

// Built one at a time as the transaction goes, so a large backup never has all of them at once.
function* insertStatements(data: BackupData): Generator<Statement> {
  for (const b of data.books) {
    yield [
      INSERT_BOOK,
      [b.id, b.fileName, b.storedPath, b.fileHash, b.fileSize, b.title, b.author, b.coverPath, b.isFavorite ? 1 : 0, b.addedAt, b.lastOpenedAt],
    ];
  }
  for (const p of data.readingPositions) {
    yield [INSERT_READING_POSITION, [p.bookId, serializeLocator(p.locator), p.progress, p.updatedAt]];
  }
  for (const a of data.annotations) {
    yield [INSERT_ANNOTATION, [a.id, a.bookId, a.cfi, a.sectionIndex, a.selectedText, a.color, a.note, a.createdAt, a.updatedAt]];
  }
  for (const b of data.bookmarks) {
    yield [INSERT_BOOKMARK, [b.id, b.bookId, b.cfi, b.progress, b.label, b.createdAt, b.updatedAt]];
  }
  for (const s of data.settings) {
    yield [INSERT_SETTING, [s.key, s.valueJson, s.updatedAt]];
  }
}

export class BackupRepository {
  private connection: Promise<SqlConnection> | null = null;

  /** Opened on first use and kept, a failed opening included. */
  getDatabase(): Promise<SqlConnection> {
    this.connection ??= SqlConnection.load(DATABASE_URL);
    return this.connection;
  }

  async exportData(): Promise<BackupData> {
    const db = await this.getDatabase();
    const [books, positions, annotations, bookmarks, settings] = await Promise.all([
      db.select<BookRow>(SELECT_BOOKS),
      db.select<ReadingPositionRow>(SELECT_READING_POSITIONS),
      db.select<BackupData["annotations"][number]>(SELECT_ANNOTATIONS),
      db.select<BackupData["bookmarks"][number]>(SELECT_BOOKMARKS),
      db.select<BackupData["settings"][number]>(SELECT_SETTINGS),
    ]);
    return {
      books: books.map((row) => ({ ...row, isFavorite: row.isFavorite === 1 })),
      readingPositions: positions.map(({ locatorJson, ...row }) => ({ ...row, locator: parseExportedLocator(locatorJson) })),
      annotations,
      bookmarks,
      settings,
    };
  }

  /**
   * Replaces every row in one write transaction, with the host's restore record when given. Each statement is sent only after the one before
   * it has finished; the database service keeps them on the connection that began the transaction.
   */
  async replaceData(data: BackupData, record?: RestoreRecord): Promise<void> {
    const db = await this.getDatabase();
    await db.execute("BEGIN IMMEDIATE");
    try {
      for (const query of DELETE_ALL) await db.execute(query);
      for (const [query, values] of insertStatements(data)) await db.execute(query, values);
      if (record) {
        await db.execute(CLEAR_RESTORE_RECORD);
        if (record.staging !== null) await db.execute(INSERT_RESTORE_RECORD, [record.staging]);
      }
      await db.execute("COMMIT");
    } catch (error) {
      // The statement's own error is what the caller needs; a failed ROLLBACK adds nothing.
      await db.execute("ROLLBACK").catch(() => undefined);
      throw error;
    }
  }
}
