// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SqlConnection } from "../platform";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import { INSERT_ANNOTATION, INSERT_BOOK, INSERT_BOOKMARK, INSERT_READING_POSITION, INSERT_SETTING } from "../persistence";
import { BackupRepository, parseExportedLocator } from "./backupRepository";
import { createRestoreJournal, tableRows } from "../test-support/testHost";
import { insertRecord } from "../../tests/fixtures/stored-records.mjs";
import { BOOK_ID, HASH, OTHER_BOOK_ID, OTHER_HASH } from "../test-support/manifestFixtures";
import type { BackupData } from "./manifestTypes";
import {
  ANNOTATION_RECORD,
  BOOK_RECORD,
  BOOKMARK_RECORD,
  READING_POSITION_RECORD,
  SETTING_RECORD,
  sampleOf,
} from "../shared/storedRecords";
import { serializeBackupManifest } from "./serializeManifest";
import { validateBackupManifest } from "./validateBackupManifest";

const T1 = "2025-01-01T10:00:00.000Z";
const T2 = "2025-02-01T10:00:00.000Z";
const LOCATOR_JSON = '{"version":1,"type":"epub-cfi","value":"epubcfi(/6/4!/4/2/1:0)","progress":0.25}';

let bridge: SqlTestBridge;

beforeEach(() => {
  bridge = createSqlTestBridge();
  bridge.install();
});

afterEach(() => bridge.close());

function seed(db = bridge.db) {
  // The newer book first, so the export's ORDER BY added_at is visible.
  const book = (id: string, values: Record<string, unknown>) =>
    insertRecord(db, "books", { id, storedPath: `library/${id}.epub`, ...values });
  book(OTHER_BOOK_ID, { fileName: "b.epub", fileHash: OTHER_HASH, fileSize: 99, title: "B", addedAt: T2 });
  book(BOOK_ID, {
    fileName: "a.epub",
    fileHash: HASH,
    fileSize: 1234,
    title: "A",
    author: "Autora",
    coverPath: `library/covers/${BOOK_ID}.png`,
    isFavorite: true,
    addedAt: T1,
    lastOpenedAt: T2,
  });
  insertRecord(db, "readingPositions", { bookId: BOOK_ID, locator: JSON.parse(LOCATOR_JSON), progress: 0.25, updatedAt: T2 });
  const annotation = (id: string, values: Record<string, unknown>) => insertRecord(db, "annotations", { id, bookId: BOOK_ID, ...values });
  const times = (time: string) => ({ createdAt: time, updatedAt: time });
  annotation("11111111-0000-4000-8000-000000000002", {
    cfi: "epubcfi(/6/8)",
    sectionIndex: 3,
    selectedText: "depois",
    color: "pink",
    ...times(T1),
  });
  annotation("11111111-0000-4000-8000-000000000001", {
    cfi: "epubcfi(/6/4)",
    sectionIndex: 1,
    selectedText: "antes",
    color: "blue",
    note: "nota",
    ...times(T2),
  });
  insertRecord(db, "bookmarks", {
    id: "22222222-0000-4000-8000-000000000001",
    bookId: OTHER_BOOK_ID,
    cfi: "epubcfi(/6/2)",
    progress: 0,
    label: "Início",
    createdAt: T1,
    updatedAt: T2,
  });
  insertRecord(db, "settings", { key: "b", valueJson: "null", updatedAt: T1 });
  insertRecord(db, "settings", { key: "a", valueJson: '{"x":1}', updatedAt: T2 });
}

const allRows = () => tableRows(bridge);

const normalized = (query: string) => query.replace(/\s+/g, " ").trim();
const sentQueries = () =>
  bridge.calls.filter((call) => call.name === "plugin:sql|execute").map((call) => normalized(String(call.args.query)));

function jsonParserMessage(text: string): string {
  try {
    JSON.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error("expected a parse error");
}

const EMPTY: BackupData = { books: [], readingPositions: [], annotations: [], bookmarks: [], settings: [] };

describe("BackupRepository.exportData", () => {
  it("reads every table in its order, with favourites as booleans and locators parsed", async () => {
    seed();
    const data = await new BackupRepository().exportData();
    expect(data.books).toEqual([
      {
        id: BOOK_ID,
        fileName: "a.epub",
        storedPath: `library/${BOOK_ID}.epub`,
        fileHash: HASH,
        fileSize: 1234,
        title: "A",
        author: "Autora",
        coverPath: `library/covers/${BOOK_ID}.png`,
        isFavorite: true,
        addedAt: T1,
        lastOpenedAt: T2,
      },
      expect.objectContaining({ id: OTHER_BOOK_ID, author: null, coverPath: null, isFavorite: false, lastOpenedAt: null }),
    ]);
    expect(data.readingPositions).toEqual([
      {
        bookId: BOOK_ID,
        progress: 0.25,
        updatedAt: T2,
        locator: { version: 1, type: "epub-cfi", value: "epubcfi(/6/4!/4/2/1:0)", progress: 0.25 },
      },
    ]);
    expect(data.annotations.map((a) => [a.sectionIndex, a.note])).toEqual([
      [1, "nota"],
      [3, null],
    ]);
    expect(data.bookmarks).toEqual([
      {
        id: "22222222-0000-4000-8000-000000000001",
        bookId: OTHER_BOOK_ID,
        cfi: "epubcfi(/6/2)",
        progress: 0,
        label: "Início",
        createdAt: T1,
        updatedAt: T2,
      },
    ]);
    expect(data.settings.map((s) => s.key)).toEqual(["a", "b"]);
  });

  it("gives the rows whose manifest text is byte for byte what it always was", async () => {
    seed();
    const data = await new BackupRepository().exportData();
    const manifest = { format: "lumenpage-backup", version: 1, createdAt: T1, preferences: null, data };
    const text = serializeBackupManifest(validateBackupManifest(manifest));
    // from the rows on: the preferences are not the repository's
    expect(text.slice(text.indexOf('"data":'))).toBe(EXPORTED_DATA);
  });

  it.each([
    ["an empty object", "{}", "Uma posição de leitura salva está corrompida."],
    ["text that is not JSON", "not json", jsonParserMessage("not json")],
  ])("fails on a stored locator that is %s", async (_name, locatorJson, message) => {
    seed();
    bridge.db.prepare("UPDATE reading_positions SET locator_json = ?").run(locatorJson);
    await expect(new BackupRepository().exportData()).rejects.toThrow(message);
  });
});

describe("parseExportedLocator", () => {
  const corrupt = "Uma posição de leitura salva está corrompida.";
  it.each([
    ["null", "null"],
    ["an array", "[]"],
    ["version 2", '{"version":2,"type":"epub-cfi","value":"epubcfi(/6)","progress":0}'],
    ["another type", '{"version":1,"type":"href","value":"epubcfi(/6)","progress":0}'],
    ["a value that is not a CFI", '{"version":1,"type":"epub-cfi","value":"/6/4","progress":0}'],
    ["progress as text", '{"version":1,"type":"epub-cfi","value":"epubcfi(/6)","progress":"0"}'],
    ["no progress", '{"version":1,"type":"epub-cfi","value":"epubcfi(/6)"}'],
  ])("refuses %s", (_name, text) => {
    expect(() => parseExportedLocator(text)).toThrow(corrupt);
  });

  it("keeps an out-of-range progress for the validator and drops other keys", () => {
    expect(parseExportedLocator('{"progress":1.5,"value":"epubcfi(/6)","type":"epub-cfi","version":1,"x":true}')).toEqual({
      version: 1,
      type: "epub-cfi",
      value: "epubcfi(/6)",
      progress: 1.5,
    });
  });
});

describe("BackupRepository.replaceData", () => {
  it("writes and exports the description's sample library unchanged, a library a backup accepts", async () => {
    const samples: BackupData = {
      books: [sampleOf(BOOK_RECORD)],
      readingPositions: [sampleOf(READING_POSITION_RECORD)],
      annotations: [sampleOf(ANNOTATION_RECORD)],
      bookmarks: [sampleOf(BOOKMARK_RECORD)],
      settings: [sampleOf(SETTING_RECORD)],
    };
    const repository = new BackupRepository();
    await repository.replaceData(samples);
    const exported = await repository.exportData();
    expect(exported).toEqual(samples);
    const manifest = { format: "lumenpage-backup", version: 1, createdAt: T1, preferences: {}, data: exported };
    expect(validateBackupManifest(manifest).data).toEqual(samples);
  });

  it("restores identical rows from its own export", async () => {
    seed();
    const before = allRows();
    const repository = new BackupRepository();
    const exported = await repository.exportData();

    await repository.replaceData(EMPTY);
    expect(Object.values(allRows()).every((rows) => rows.length === 0)).toBe(true);

    await repository.replaceData(exported);
    expect(allRows()).toEqual(before);
    expect(bridge.db.inTransaction).toBe(false);
  });

  it("sends one statement per row, in order, each after the previous has finished", async () => {
    seed();
    const repository = new BackupRepository();
    const exported = await repository.exportData();
    bridge.calls.length = 0;

    let inFlight = 0;
    let most = 0;
    const execute = SqlConnection.prototype.execute;
    vi.spyOn(SqlConnection.prototype, "execute").mockImplementation(async function (this: SqlConnection, ...args) {
      most = Math.max(most, ++inFlight);
      try {
        return await execute.apply(this, args);
      } finally {
        inFlight--;
      }
    });

    await repository.replaceData(exported);
    const rows = 2 + 1 + 2 + 1 + 2;
    expect(most).toBe(1);
    expect(bridge.calls).toHaveLength(rows + 7);
    expect(sentQueries()).toEqual([
      "BEGIN IMMEDIATE",
      "DELETE FROM bookmarks",
      "DELETE FROM annotations",
      "DELETE FROM reading_positions",
      "DELETE FROM settings",
      "DELETE FROM books",
      ...Array(2).fill(normalized(INSERT_BOOK)),
      normalized(INSERT_READING_POSITION),
      ...Array(2).fill(normalized(INSERT_ANNOTATION)),
      normalized(INSERT_BOOKMARK),
      ...Array(2).fill(normalized(INSERT_SETTING)),
      "COMMIT",
    ]);
    expect(bridge.calls[6].args.values).toEqual([
      BOOK_ID, "a.epub", `library/${BOOK_ID}.epub`, HASH, 1234, "A", "Autora", `library/covers/${BOOK_ID}.png`, 1, T1, T2,
    ]);
    expect(bridge.calls[8].args.values).toEqual([BOOK_ID, LOCATOR_JSON, 0.25, T2]);
  });

  it("writes the locator with its keys in order whatever the record's order", async () => {
    seed();
    const repository = new BackupRepository();
    const data = await repository.exportData();
    data.readingPositions[0].locator = { progress: 0.25, value: "epubcfi(/6/4!/4/2/1:0)", type: "epub-cfi", version: 1 } as never;
    await repository.replaceData(data);
    expect(bridge.db.prepare("SELECT locator_json FROM reading_positions").pluck().get()).toBe(LOCATOR_JSON);
  });

  it("leaves the old rows when two books share a hash, after a ROLLBACK", async () => {
    seed();
    const before = allRows();
    const repository = new BackupRepository();
    const data = await repository.exportData();
    data.books[1].fileHash = data.books[0].fileHash;

    await expect(repository.replaceData(data)).rejects.toMatch(/UNIQUE constraint failed: books\.file_hash/);
    expect(sentQueries().at(-1)).toBe("ROLLBACK");
    expect(allRows()).toEqual(before);
    expect(bridge.db.inTransaction).toBe(false);
  });

  it("writes and clears the host's restore record in the transaction of the rows", async () => {
    seed();
    createRestoreJournal(bridge);
    const record = () => bridge.db.prepare("SELECT staging FROM _lumenpage_restore_journal").pluck().all();
    const repository = new BackupRepository();
    const data = await repository.exportData();

    await repository.replaceData(data, { staging: ".library-restore-1-2-0" });
    expect(record()).toEqual([".library-restore-1-2-0"]);
    expect(sentQueries().slice(-3)).toEqual([
      "DELETE FROM _lumenpage_restore_journal",
      "INSERT INTO _lumenpage_restore_journal (id, staging) VALUES (1, $1)",
      "COMMIT",
    ]);

    // a failing row takes the record down with it
    const before = allRows();
    const broken = { ...data, books: [data.books[0], { ...data.books[1], fileHash: data.books[0].fileHash }] };
    await expect(repository.replaceData(broken, { staging: ".library-restore-1-3-0" })).rejects.toMatch(/UNIQUE/);
    expect(record()).toEqual([".library-restore-1-2-0"]);
    expect(allRows()).toEqual(before);

    await repository.replaceData(data, { staging: null });
    expect(record()).toEqual([]);
  });

  it("rolls back and reports a failing COMMIT", async () => {
    seed();
    const before = allRows();
    const repository = new BackupRepository();
    const data = await repository.exportData();
    data.readingPositions[0].bookId = "99999999-0000-4000-8000-000000000000";

    // With foreign keys deferred the orphan insert passes and COMMIT itself refuses it.
    const execute = SqlConnection.prototype.execute;
    vi.spyOn(SqlConnection.prototype, "execute").mockImplementation(async function (this: SqlConnection, query, values) {
      const result = await execute.call(this, query, values);
      if (query === "BEGIN IMMEDIATE") bridge.db.pragma("defer_foreign_keys = ON");
      return result;
    });

    await expect(repository.replaceData(data)).rejects.toMatch(/FOREIGN KEY constraint failed/);
    expect(sentQueries().slice(-2)).toEqual(["COMMIT", "ROLLBACK"]);
    expect(allRows()).toEqual(before);
    expect(bridge.db.inTransaction).toBe(false);
  });

  it("passes on a failing BEGIN IMMEDIATE without a ROLLBACK", async () => {
    seed();
    const before = allRows();
    bridge.db.exec("BEGIN"); // someone else's transaction holds the connection
    await expect(new BackupRepository().replaceData(EMPTY)).rejects.toMatch(/within a transaction/);
    expect(sentQueries()).toEqual(["BEGIN IMMEDIATE"]);
    bridge.db.exec("ROLLBACK");
    expect(allRows()).toEqual(before);
  });

  it("passes on the statement's error when the ROLLBACK fails too", async () => {
    const repository = new BackupRepository();
    const bad: BackupData = { ...EMPTY, settings: [{ key: "k", valueJson: null as never, updatedAt: T1 }] };
    const execute = SqlConnection.prototype.execute;
    vi.spyOn(SqlConnection.prototype, "execute").mockImplementation(async function (this: SqlConnection, query, values) {
      if (query === "ROLLBACK") {
        await execute.call(this, query, values);
        throw "no transaction is active";
      }
      return execute.call(this, query, values);
    });
    await expect(repository.replaceData(bad)).rejects.toMatch(/NOT NULL constraint failed: settings\.value_json/);
  });
});

describe("BackupRepository connection", () => {
  it("loads the database once, even for calls made together", async () => {
    const repository = new BackupRepository();
    await Promise.all([repository.exportData(), repository.exportData(), repository.replaceData(EMPTY)]);
    expect(bridge.calls.filter((call) => call.name === "plugin:sql|load")).toEqual([
      { name: "plugin:sql|load", args: { db: "sqlite:reader.db" } },
    ]);
  });

  it("keeps a failed opening and does not try again", async () => {
    bridge.handle("plugin:sql|load", () => {
      throw "unable to open database file";
    });
    const repository = new BackupRepository();
    await expect(repository.exportData()).rejects.toBe("unable to open database file");
    await expect(repository.replaceData(EMPTY)).rejects.toBe("unable to open database file");
    expect(bridge.calls.map((call) => call.name)).toEqual(["plugin:sql|load"]);
  });
});

// The manifest text of the rows that seed() writes, from its data on, as every earlier version wrote it.
const EXPORTED_DATA =
  '"data":{"books":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","fileName":"a.epub",' +
  '"storedPath":"library/0f8fad5b-d9cb-469f-a165-70867728950e.epub",' +
  '"fileHash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","fileSize":1234,' +
  '"title":"A","author":"Autora","coverPath":"library/covers/0f8fad5b-d9cb-469f-a165-70867728950e.png",' +
  '"isFavorite":true,"addedAt":"2025-01-01T10:00:00.000Z","lastOpenedAt":"2025-02-01T10:00:00.000Z"},' +
  '{"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","fileName":"b.epub",' +
  '"storedPath":"library/7c9e6679-7425-40de-944b-e07fc1f90ae7.epub",' +
  '"fileHash":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","fileSize":99,"title":"B",' +
  '"author":null,"coverPath":null,"isFavorite":false,"addedAt":"2025-02-01T10:00:00.000Z",' +
  '"lastOpenedAt":null}],' +
  '"readingPositions":[{"bookId":"0f8fad5b-d9cb-469f-a165-70867728950e","locator":{"version":1,' +
  '"type":"epub-cfi","value":"epubcfi(/6/4!/4/2/1:0)","progress":0.25},"progress":0.25,' +
  '"updatedAt":"2025-02-01T10:00:00.000Z"}],' +
  '"annotations":[{"id":"11111111-0000-4000-8000-000000000001",' +
  '"bookId":"0f8fad5b-d9cb-469f-a165-70867728950e","cfi":"epubcfi(/6/4)","sectionIndex":1,' +
  '"selectedText":"antes","color":"blue","note":"nota","createdAt":"2025-02-01T10:00:00.000Z",' +
  '"updatedAt":"2025-02-01T10:00:00.000Z"},' +
  '{"id":"11111111-0000-4000-8000-000000000002","bookId":"0f8fad5b-d9cb-469f-a165-70867728950e",' +
  '"cfi":"epubcfi(/6/8)","sectionIndex":3,"selectedText":"depois","color":"pink","note":null,' +
  '"createdAt":"2025-01-01T10:00:00.000Z","updatedAt":"2025-01-01T10:00:00.000Z"}],' +
  '"bookmarks":[{"id":"22222222-0000-4000-8000-000000000001",' +
  '"bookId":"7c9e6679-7425-40de-944b-e07fc1f90ae7","cfi":"epubcfi(/6/2)","progress":0,"label":"Início",' +
  '"createdAt":"2025-01-01T10:00:00.000Z","updatedAt":"2025-02-01T10:00:00.000Z"}],' +
  '"settings":[{"key":"a","valueJson":"{\\"x\\":1}","updatedAt":"2025-02-01T10:00:00.000Z"},' +
  '{"key":"b","valueJson":"null","updatedAt":"2025-01-01T10:00:00.000Z"}]}}';
