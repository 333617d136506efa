// Every record the page stores, described once in storedRecords.json: for each table (in the
// order of a backup's data) its name, the column that identifies a row, and its fields in order,
// each with its column, the longest text it may hold when it has a limit of its own (ids, CFIs and
// times are limited by their kind), a sample value for tests, whether the user edits it
// (`editable`, stored by the record's update together with its `changedAt` field, the time of
// the change) and, for a field added after backups were first written, `default`: the value a
// restore gives it from a backup written before it; the order in which a restore empties the
// tables; and the reading preferences' local-storage key, defaults and a sample.
//
// The statements, the row mappers, a backup's checks and text, the page tests' sample records and
// the end-to-end suites (through tests/fixtures/stored-records.mjs) all read it. This module ties it to
// the record types: a description that names other fields than its record does not compile.
import described from "./storedRecords.json";
import type { Annotation, Bookmark, ReadingPositionRecord, SettingRecord, StoredBook } from "./types";

export interface StoredField {
  readonly column: string;
  readonly limit?: number;
  readonly sample: unknown;
  readonly editable?: boolean;
  readonly default?: unknown;
}

export interface StoredRecord<R> {
  readonly table: string;
  readonly key: string;
  /** The field of the time of the last change, for a record the user edits. */
  readonly changedAt?: string;
  readonly fields: { readonly [K in keyof R]: StoredField };
  /** Never set: it only lets the helpers below know the record type of a description. */
  readonly recordType?: R;
}

/** D itself when it has exactly R's keys, else `never`: a compile error wherever D is assigned to it. */
export type WithKeysOf<R, D> = [keyof D] extends [keyof R] ? ([keyof R] extends [keyof D] ? D : never) : never;

/** The JSON's description of R as it stands (limits included), when it names exactly R's fields. */
type Describing<R, D extends { fields: object }> = D & StoredRecord<R> & { fields: WithKeysOf<R, D["fields"]> };

const { records } = described;

export const BOOK_RECORD: Describing<StoredBook, typeof records.books> = records.books;
export const READING_POSITION_RECORD: Describing<ReadingPositionRecord, typeof records.readingPositions> =
  records.readingPositions;
export const ANNOTATION_RECORD: Describing<Annotation, typeof records.annotations> = records.annotations;
export const BOOKMARK_RECORD: Describing<Bookmark, typeof records.bookmarks> = records.bookmarks;
export const SETTING_RECORD: Describing<SettingRecord, typeof records.settings> = records.settings;

/** The fields in their described order: the order of a statement's columns and of a backup's keys. */
export function fieldsOf<R>(record: StoredRecord<R>): Array<keyof R & string> {
  return Object.keys(record.fields) as Array<keyof R & string>;
}

/** A copy holding exactly the described fields, in their order, whatever else the value carries. */
export function inFieldOrder<R>(record: StoredRecord<R>, value: R): R {
  return Object.fromEntries(fieldsOf(record).map((field) => [field, value[field]])) as R;
}

/** The fields the user edits, in their described order. */
export function editableFieldsOf<R>(record: StoredRecord<R>): Array<keyof R & string> {
  return fieldsOf(record).filter((field) => record.fields[field].editable === true);
}

/**
 * The value with each field that it lacks and that the description gives a default set to that
 * default: a record of a backup written before the field existed.
 */
export function withDescribedDefaults<R>(record: StoredRecord<R>, value: Record<string, unknown>): Record<string, unknown> {
  const missing = fieldsOf(record).filter((field) => !Object.hasOwn(value, field) && Object.hasOwn(record.fields[field], "default"));
  if (missing.length === 0) return value;
  return { ...value, ...Object.fromEntries(missing.map((field) => [field, structuredClone(record.fields[field].default)])) };
}

/** The record made of each field's sample value. */
export function sampleOf<R>(record: StoredRecord<R>): R {
  return Object.fromEntries(fieldsOf(record).map((field) => [field, structuredClone(record.fields[field].sample)])) as R;
}

export interface BackedUpTable {
  name: string;
  key: string;
}

/** Every table a backup carries, dependents first: emptying them in this order never leaves a row pointing at a deleted book. */
export const BACKED_UP_TABLES: readonly BackedUpTable[] = described.deleteOrder.map((name) => {
  const { table, key } = records[name as keyof typeof records];
  return { name: table, key };
});

export const STORED_PREFERENCES = described.preferences;
