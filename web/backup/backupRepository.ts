// Every row of every table of reader.db, read out for a backup and replaced whole on restore.
import type { SqlValue } from "../platform";
import {
  annotationValues,
  BACKED_UP_TABLES,
  bookmarkValues,
  bookValues,
  INSERT_ANNOTATION,
  INSERT_BOOK,
  INSERT_BOOKMARK,
  SELECT_ANNOTATIONS as ANNOTATION_COLUMNS,
  SELECT_BOOKMARKS as BOOKMARK_COLUMNS,
  SqlRepository,
} from "../persistence";
import type { ReadingLocator } from "../shared/types";
import { readStrictLocator, serializeLocator } from "../shared/readingLocator";
import type { BackupBook, BackupData, ReadingPositionRecord } from "./manifestTypes";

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
const SELECT_ANNOTATIONS = `${ANNOTATION_COLUMNS}
  ORDER BY book_id, section_index, created_at`;
const SELECT_BOOKMARKS = `${BOOKMARK_COLUMNS}
  ORDER BY book_id, progress, created_at`;
const SELECT_SETTINGS = `
  SELECT key, value_json AS valueJson, updated_at AS updatedAt
  FROM settings
  ORDER BY key`;

// Dependent tables first, so no row ever points at a deleted book.
const DELETE_ALL = BACKED_UP_TABLES.map(({ name }) => `DELETE FROM ${name}`);

const INSERT_READING_POSITION =
  "INSERT INTO reading_positions (book_id, locator_json, progress, updated_at) VALUES ($1, $2, $3, $4)";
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
  for (const b of data.books) yield [INSERT_BOOK, bookValues(b)];
  for (const p of data.readingPositions) {
    yield [INSERT_READING_POSITION, [p.bookId, serializeLocator(p.locator), p.progress, p.updatedAt]];
  }
  for (const a of data.annotations) yield [INSERT_ANNOTATION, annotationValues(a)];
  for (const b of data.bookmarks) yield [INSERT_BOOKMARK, bookmarkValues(b)];
  for (const s of data.settings) {
    yield [INSERT_SETTING, [s.key, s.valueJson, s.updatedAt]];
  }
}

/** The backup's reads and writes, on the persistence layer's one lazily opened connection. */
export class BackupRepository extends SqlRepository {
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
