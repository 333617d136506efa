// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import {
  ANNOTATION_RECORD,
  BACKED_UP_TABLES,
  BOOK_RECORD,
  BOOKMARK_RECORD,
  READING_POSITION_RECORD,
  SETTING_RECORD,
  fieldsOf,
  sampleOf,
  type StoredRecord,
} from "../shared/storedRecords";
import {
  INSERT_ANNOTATION,
  INSERT_BOOK,
  INSERT_BOOKMARK,
  INSERT_READING_POSITION,
  INSERT_SETTING,
  selectAll,
  valuesOf,
} from "./statements";

let bridge: SqlTestBridge;
beforeEach(() => {
  bridge = createSqlTestBridge();
  bridge.install();
});
afterEach(() => bridge.close());

// Any record's description, for the checks that hold for each of them.
type AnyRecord = StoredRecord<any>;

// In the order a library's rows can be written: the book before what belongs to it.
const DESCRIBED: Array<[string, AnyRecord, string]> = [
  ["books", BOOK_RECORD, INSERT_BOOK],
  ["readingPositions", READING_POSITION_RECORD, INSERT_READING_POSITION],
  ["annotations", ANNOTATION_RECORD, INSERT_ANNOTATION],
  ["bookmarks", BOOKMARK_RECORD, INSERT_BOOKMARK],
  ["settings", SETTING_RECORD, INSERT_SETTING],
];

const columnsOf = (table: string) =>
  bridge.db
    .prepare(`SELECT name FROM pragma_table_info('${table}')`)
    .pluck()
    .all() as string[];

/** Binds the statement's `$n` values as the host does. */
const run = (query: string, values: unknown[]) =>
  bridge.db.prepare(query).run(Object.fromEntries(values.map((value, index) => [String(index + 1), value])));

describe("the records' description", () => {
  it.each(DESCRIBED)("describes every column of %s that the migrations create, and no other", (_name, record) => {
    const described = fieldsOf(record).map((field) => record.fields[field].column);
    expect([...described].sort()).toEqual(columnsOf(record.table).sort());
  });

  it("empties every table a backup carries, each once", () => {
    expect(BACKED_UP_TABLES.map(({ name }) => name).sort()).toEqual(DESCRIBED.map(([, record]) => record.table).sort());
  });

  it("stores each sample under its own columns and reads it back under its fields", () => {
    for (const [, record, insert] of DESCRIBED) {
      const sample = sampleOf(record);
      run(insert, valuesOf(record, sample));
      const stored = bridge.db.prepare(`SELECT * FROM ${record.table}`).get() as Record<string, unknown>;
      const [row] = bridge.db.prepare(selectAll(record)).all() as Array<Record<string, unknown>>;
      for (const field of fieldsOf(record)) {
        const value = sample[field];
        const written = typeof value === "boolean" ? Number(value) : typeof value === "object" && value ? JSON.stringify(value) : value;
        expect(stored[record.fields[field].column], `${record.table}.${field}`).toEqual(written);
        expect(row[field], `${record.table}.${field}`).toEqual(written);
      }
    }
  });
});
