// The statements that follow the records' one description (web/shared/storedRecords.json): a
// SELECT of every column under its field's name, an INSERT of every column and the values it binds,
// all in the described order, and an UPDATE of the fields the user edits. The repositories and a
// backup's export and restore send these.
import type { SqlValue } from "../platform/sql";
import { serializeLocator } from "../shared/readingLocator";
import {
  ANNOTATION_RECORD,
  BOOK_RECORD,
  BOOKMARK_RECORD,
  READING_POSITION_RECORD,
  SETTING_RECORD,
  editableFieldsOf,
  fieldsOf,
  type StoredRecord,
} from "../shared/storedRecords";
import type { ReadingLocator } from "../shared/types";

const columnsOf = <R>(record: StoredRecord<R>): string[] => fieldsOf(record).map((field) => record.fields[field].column);

/** "column AS field" for every field; `prefix` names the table in a statement that joins another. */
export function selectList<R>(record: StoredRecord<R>, prefix = ""): string {
  return fieldsOf(record)
    .map((field) => `${prefix}${record.fields[field].column} AS ${field}`)
    .join(",\n    ");
}

/** Every column of the table under its field's name; callers add their WHERE and ORDER BY. */
export function selectAll<R>(record: StoredRecord<R>): string {
  return `
  SELECT
    ${selectList(record)}
  FROM ${record.table}`;
}

function insertStatement<R>(record: StoredRecord<R>): string {
  const columns = columnsOf(record);
  return `
  INSERT INTO ${record.table} (${columns.join(", ")})
  VALUES (${columns.map((_, index) => `$${index + 1}`).join(", ")})`;
}

export const INSERT_BOOK = insertStatement(BOOK_RECORD);
export const INSERT_READING_POSITION = insertStatement(READING_POSITION_RECORD);
export const INSERT_ANNOTATION = insertStatement(ANNOTATION_RECORD);
export const INSERT_BOOKMARK = insertStatement(BOOKMARK_RECORD);
export const INSERT_SETTING = insertStatement(SETTING_RECORD);

export interface UpdateStatement<R> {
  text: string;
  /** The fields whose values it binds, in the order of its `$n`. */
  fields: Array<keyof R & string>;
}

/**
 * An UPDATE of the fields the user edits and of the time of the change (the described
 * `changedAt`), in the row that the fields of `where` name.
 */
function updateStatement<R>(record: StoredRecord<R>, where: Array<keyof R & string>): UpdateStatement<R> {
  const changedAt = record.changedAt as keyof R & string;
  const set = [...editableFieldsOf(record), changedAt];
  const assign = (fields: Array<keyof R & string>, first: number) =>
    fields.map((field, index) => `${record.fields[field].column} = $${first + index}`);
  return {
    text: `
  UPDATE ${record.table}
  SET ${assign(set, 1).join(", ")}
  WHERE ${assign(where, set.length + 1).join(" AND ")}`,
    fields: [...set, ...where],
  };
}

// A highlight's row is named by its id within its book.
export const UPDATE_ANNOTATION = updateStatement(ANNOTATION_RECORD, ["id", "bookId"]);

/** What an UPDATE binds, in the order of its `$n`. */
export function updateValuesOf<R>(statement: UpdateStatement<R>, row: R): SqlValue[] {
  return statement.fields.map((field) => sqlValue(row[field]));
}

/** The clause that makes an INSERT replace every other column of the row already under its key. */
export function replacingOnConflict<R>(record: StoredRecord<R>): string {
  const others = columnsOf(record).filter((column) => column !== record.key);
  return `
  ON CONFLICT(${record.key}) DO UPDATE SET
    ${others.map((column) => `${column} = excluded.${column}`).join(",\n    ")}`;
}

// A flag is stored as 0 or 1, and the one field that holds an object, a position's locator, as its
// JSON text.
function sqlValue(value: unknown): SqlValue {
  if (typeof value === "boolean") return value ? 1 : 0;
  if (typeof value === "object" && value !== null) return serializeLocator(value as ReadingLocator);
  return value as SqlValue;
}

/** What an INSERT of the record binds, in the order of its columns. */
export function valuesOf<R>(record: StoredRecord<R>, row: R): SqlValue[] {
  return fieldsOf(record).map((field) => sqlValue(row[field]));
}
