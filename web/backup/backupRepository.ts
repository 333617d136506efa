// Every row of every table of reader.db, read out for a backup and replaced whole on restore.
import type { SqlValue } from "../platform";
import {
  INSERT_ANNOTATION,
  INSERT_BOOK,
  INSERT_BOOKMARK,
  INSERT_READING_POSITION,
  INSERT_SETTING,
  mapStoredBookRow,
  selectAll,
  SqlRepository,
  valuesOf,
  type SqlRow,
} from "../persistence";
import {
  ANNOTATION_RECORD,
  BACKED_UP_TABLES,
  BOOK_RECORD,
  BOOKMARK_RECORD,
  READING_POSITION_RECORD,
  SETTING_RECORD,
  type StoredRecord,
} from "../shared/storedRecords";
import type { Annotation, Bookmark, ReadingLocator, ReadingPositionRecord, SettingRecord } from "../shared/types";
import { readStrictLocator } from "../shared/readingLocator";
import type { BackupData } from "./manifestTypes";

const SELECT_BOOKS = `${selectAll(BOOK_RECORD)}
  ORDER BY added_at`;
const SELECT_READING_POSITIONS = `${selectAll(READING_POSITION_RECORD)}
  ORDER BY book_id`;
const SELECT_ANNOTATIONS = `${selectAll(ANNOTATION_RECORD)}
  ORDER BY book_id, section_index, created_at`;
const SELECT_BOOKMARKS = `${selectAll(BOOKMARK_RECORD)}
  ORDER BY book_id, progress, created_at`;
const SELECT_SETTINGS = `${selectAll(SETTING_RECORD)}
  ORDER BY key`;

// Dependent tables first, so no row ever points at a deleted book.
const DELETE_ALL = BACKED_UP_TABLES.map(({ name }) => `DELETE FROM ${name}`);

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

/** A position's row: its locator is still the stored JSON text. */
type ReadingPositionRow = Omit<ReadingPositionRecord, "locator"> & { locator: string };

const CORRUPT_LOCATOR = "Uma posição de leitura salva está corrompida.";

/** Strict reading of a stored locator: a backup must not carry a position it cannot reopen. */
export function parseExportedLocator(text: string): ReadingLocator {
  const locator = readStrictLocator(JSON.parse(text));
  if (!locator) throw new Error(CORRUPT_LOCATOR);
  return locator;
}

type Statement = [query: string, values: SqlValue[]];

function* inserts<R>(query: string, record: StoredRecord<R>, rows: readonly R[]): Generator<Statement> {
  for (const row of rows) yield [query, valuesOf(record, row)];
}

// Built one at a time as the transaction goes, so a large backup never has all of them at once.
function* insertStatements(data: BackupData): Generator<Statement> {
  yield* inserts(INSERT_BOOK, BOOK_RECORD, data.books);
  yield* inserts(INSERT_READING_POSITION, READING_POSITION_RECORD, data.readingPositions);
  yield* inserts(INSERT_ANNOTATION, ANNOTATION_RECORD, data.annotations);
  yield* inserts(INSERT_BOOKMARK, BOOKMARK_RECORD, data.bookmarks);
  yield* inserts(INSERT_SETTING, SETTING_RECORD, data.settings);
}

/** The backup's reads and writes, on the persistence layer's one lazily opened connection. */
export class BackupRepository extends SqlRepository {
  async exportData(): Promise<BackupData> {
    const db = await this.getDatabase();
    const [books, positions, annotations, bookmarks, settings] = await Promise.all([
      db.select<SqlRow>(SELECT_BOOKS),
      db.select<ReadingPositionRow>(SELECT_READING_POSITIONS),
      db.select<Annotation>(SELECT_ANNOTATIONS),
      db.select<Bookmark>(SELECT_BOOKMARKS),
      db.select<SettingRecord>(SELECT_SETTINGS),
    ]);
    return {
      books: books.map(mapStoredBookRow),
      readingPositions: positions.map((row) => ({ ...row, locator: parseExportedLocator(row.locator) })),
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
