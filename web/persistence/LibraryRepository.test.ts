// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import { sampleAnnotation, sampleBook, sampleBookmark } from "../test-support/records";
import { LibraryRepository } from "./LibraryRepository";
import { AnnotationRepository } from "./AnnotationRepository";
import { BookmarkRepository } from "./BookmarkRepository";
import type { ReadingLocator } from "../shared/types";
import { insertRecord } from "../../tests/fixtures/stored-records.mjs";

let bridge: SqlTestBridge;
let repository: LibraryRepository;

beforeEach(() => {
  bridge = createSqlTestBridge();
  bridge.install();
  repository = new LibraryRepository();
});
afterEach(() => bridge.close());

const locator = (value: string, progress: number): ReadingLocator => ({ version: 1, type: "epub-cfi", value, progress });

/** A position whose stored locator is this text, whatever it holds. */
function storeLocatorText(bookId: string, text: string, progress = 0.5): void {
  insertRecord(bridge.db, "readingPositions", { bookId, locator: text, progress });
}

describe("LibraryRepository listing", () => {
  it("lists nothing for an empty library", async () => {
    await expect(repository.listBooks()).resolves.toEqual([]);
  });

  it("sorts by last opening, a never-opened book by its import time", async () => {
    const opened = sampleBook({ title: "aberto", addedAt: "2026-01-01T00:00:00.000Z", lastOpenedAt: "2026-03-01T00:00:00.000Z" });
    const fresh = sampleBook({ title: "novo", addedAt: "2026-02-01T00:00:00.000Z" });
    const old = sampleBook({ title: "antigo", addedAt: "2025-12-01T00:00:00.000Z", isFavorite: true });
    for (const book of [opened, fresh, old]) await repository.addBook(book);

    const books = await repository.listBooks();
    expect(books.map((book) => book.title)).toEqual(["aberto", "novo", "antigo"]);
    expect(books[1]).toEqual({ ...fresh, readingProgress: null });
    expect(books[2].isFavorite).toBe(true);
  });

  it("finds a book by its hash and answers null for an unknown hash", async () => {
    const book = sampleBook({ author: "Machado de Assis", coverPath: "library/covers/x.png" });
    await repository.addBook(book);
    await expect(repository.findBookByHash(book.fileHash)).resolves.toEqual({ ...book, readingProgress: null });
    await expect(repository.findBookByHash("f".repeat(64))).resolves.toBeNull();
  });

  it("rejects a second book with a stored hash", async () => {
    const book = sampleBook();
    await repository.addBook(book);
    await expect(repository.addBook(sampleBook({ fileHash: book.fileHash }))).rejects.toMatch(
      /UNIQUE constraint failed: books\.file_hash/,
    );
  });
});

describe("LibraryRepository updates", () => {
  it("stores the metadata of an opening, an absent author as null", async () => {
    const book = sampleBook({ author: "Antigo" });
    await repository.addBook(book);
    await repository.updateBookMetadata(book.id, { title: "Dom Casmurro" }, "library/covers/c.jpg", "2026-04-01T00:00:00.000Z");
    const [stored] = await repository.listBooks();
    expect(stored).toMatchObject({
      title: "Dom Casmurro",
      author: null,
      coverPath: "library/covers/c.jpg",
      lastOpenedAt: "2026-04-01T00:00:00.000Z",
    });
  });

  it("sets and clears the favourite flag", async () => {
    const book = sampleBook();
    await repository.addBook(book);
    await repository.setFavorite(book.id, true);
    expect((await repository.listBooks())[0].isFavorite).toBe(true);
    await repository.setFavorite(book.id, false);
    expect((await repository.listBooks())[0].isFavorite).toBe(false);
  });

  it("deletes the dependent rows first and the book last", async () => {
    const book = sampleBook();
    const other = sampleBook();
    await repository.addBook(book);
    await repository.addBook(other);
    await new AnnotationRepository().add(sampleAnnotation(book.id));
    await new BookmarkRepository().save(sampleBookmark(book.id));
    await repository.saveReadingPosition(book.id, locator("epubcfi(/6/2)", 0.1), "2026-01-04T00:00:00.000Z");
    bridge.calls.length = 0;

    await repository.deleteBook(book.id);

    expect(bridge.calls.map((call) => call.args.query)).toEqual([
      "DELETE FROM bookmarks WHERE book_id = $1",
      "DELETE FROM annotations WHERE book_id = $1",
      "DELETE FROM reading_positions WHERE book_id = $1",
      "DELETE FROM books WHERE id = $1",
    ]);
    for (const table of ["bookmarks", "annotations", "reading_positions"]) {
      expect(bridge.db.prepare(`SELECT count(*) AS n FROM ${table}`).get()).toEqual({ n: 0 });
    }
    expect((await repository.listBooks()).map((b) => b.id)).toEqual([other.id]);
  });

  it("stops at a failed statement, keeping what was deleted before it", async () => {
    const book = sampleBook();
    await repository.addBook(book);
    await new BookmarkRepository().save(sampleBookmark(book.id));
    await repository.saveReadingPosition(book.id, locator("epubcfi(/6/2)", 0.1), "2026-01-04T00:00:00.000Z");
    bridge.db.exec(`CREATE TRIGGER keep_position BEFORE DELETE ON reading_positions
      BEGIN SELECT RAISE(ABORT, 'posição bloqueada'); END`);
    bridge.calls.length = 0;

    await expect(repository.deleteBook(book.id)).rejects.toMatch(/posição bloqueada/);

    expect(bridge.calls.map((call) => call.args.query)).not.toContain("DELETE FROM books WHERE id = $1");
    expect(bridge.db.prepare("SELECT count(*) AS n FROM bookmarks").get()).toEqual({ n: 0 });
    expect((await repository.listBooks()).map((b) => b.id)).toEqual([book.id]);
  });
});

describe("LibraryRepository reading positions", () => {
  it("keeps one position per book: the last one saved", async () => {
    const book = sampleBook();
    await repository.addBook(book);
    await repository.saveReadingPosition(book.id, locator("epubcfi(/6/4!/4/2/1:0)", 0.2), "2026-01-04T00:00:00.000Z");
    await repository.saveReadingPosition(book.id, locator("epubcfi(/6/10!/4/2/1:0)", 0.6), "2026-01-05T00:00:00.000Z");

    await expect(repository.getReadingPosition(book.id)).resolves.toEqual(locator("epubcfi(/6/10!/4/2/1:0)", 0.6));
    expect(bridge.db.prepare("SELECT locator_json AS json, updated_at AS at FROM reading_positions").all()).toEqual([
      { json: '{"version":1,"type":"epub-cfi","value":"epubcfi(/6/10!/4/2/1:0)","progress":0.6}', at: "2026-01-05T00:00:00.000Z" },
    ]);
    expect((await repository.listBooks())[0].readingProgress).toBe(0.6);
  });

  it("reads a stored progress above 1 back as 1 in the listing", async () => {
    const book = sampleBook();
    await repository.addBook(book);
    bridge.db.pragma("ignore_check_constraints = ON");
    storeLocatorText(book.id, JSON.stringify(locator("epubcfi(/6/2)", 1)), 1.5);
    expect((await repository.listBooks())[0].readingProgress).toBe(1);
  });

  it("answers null for a book without a position", async () => {
    await expect(repository.getReadingPosition("no-such-book")).resolves.toBeNull();
  });

  it("rejects a position for a book that does not exist", async () => {
    await expect(
      repository.saveReadingPosition("no-such-book", locator("epubcfi(/6/2)", 0), "2026-01-04T00:00:00.000Z"),
    ).rejects.toMatch(/FOREIGN KEY constraint failed/);
  });

  it.each([
    { name: "progress 1.5 comes back as 1", text: '{"version":1,"type":"epub-cfi","value":"epubcfi(/6/2)","progress":1.5}', expected: locator("epubcfi(/6/2)", 1) },
    { name: "negative progress comes back as 0", text: '{"version":1,"type":"epub-cfi","value":"epubcfi(/6/2)","progress":-2}', expected: locator("epubcfi(/6/2)", 0) },
    { name: "extra keys are dropped", text: '{"progress":0.3,"value":"epubcfi(/6/2)","type":"epub-cfi","version":1,"x":1}', expected: locator("epubcfi(/6/2)", 0.3) },
    { name: "text that is not JSON", text: "{version: 1", expected: null },
    { name: "JSON that is not an object", text: '"epubcfi(/6/2)"', expected: null },
    { name: "JSON null", text: "null", expected: null },
    { name: "progress that is not a number", text: '{"version":1,"type":"epub-cfi","value":"epubcfi(/6/2)","progress":"0.5"}', expected: null },
    { name: "another version", text: '{"version":2,"type":"epub-cfi","value":"epubcfi(/6/2)","progress":0.5}', expected: null },
    { name: "another type", text: '{"version":1,"type":"epub","value":"epubcfi(/6/2)","progress":0.5}', expected: null },
    { name: "a value that is not text", text: '{"version":1,"type":"epub-cfi","value":7,"progress":0.5}', expected: null },
  ])("stored locator: $name", async ({ text, expected }) => {
    const book = sampleBook();
    await repository.addBook(book);
    storeLocatorText(book.id, text);
    await expect(repository.getReadingPosition(book.id)).resolves.toEqual(expected);
  });
});

describe("LibraryRepository connection", () => {
  it("loads the database once for concurrent first calls", async () => {
    await Promise.all([repository.listBooks(), repository.findBookByHash("x"), repository.getReadingPosition("y")]);
    await repository.listBooks();
    expect(bridge.calls.filter((call) => call.name === "plugin:sql|load")).toEqual([
      { name: "plugin:sql|load", args: { db: "sqlite:reader.db" } },
    ]);
  });

  it("fails every later call with the first load's error, without loading again", async () => {
    let loads = 0;
    bridge.handle("plugin:sql|load", (args) => {
      loads += 1;
      if (loads === 1) throw "unable to open database file";
      return args.db;
    });
    await expect(repository.listBooks()).rejects.toBe("unable to open database file");
    await expect(repository.addBook(sampleBook())).rejects.toBe("unable to open database file");
    expect(loads).toBe(1);
  });
});
