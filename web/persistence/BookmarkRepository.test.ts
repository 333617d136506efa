// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import { sampleBook, sampleBookmark } from "../test-support/records";
import { BookmarkRepository } from "./BookmarkRepository";
import { LibraryRepository } from "./LibraryRepository";

let bridge: SqlTestBridge;
let repository: BookmarkRepository;
const book = sampleBook();
const otherBook = sampleBook();

beforeEach(async () => {
  bridge = createSqlTestBridge();
  bridge.install();
  repository = new BookmarkRepository();
  const library = new LibraryRepository();
  await library.addBook(book);
  await library.addBook(otherBook);
});
afterEach(() => bridge.close());

describe("BookmarkRepository save", () => {
  it("stores a new bookmark and answers the stored record", async () => {
    const bookmark = sampleBookmark(book.id);
    await expect(repository.save(bookmark)).resolves.toEqual(bookmark);
    await expect(repository.listByBook(book.id)).resolves.toEqual([bookmark]);
  });

  it("keeps id and creation time of the bookmark already at that position", async () => {
    const existing = await repository.save(sampleBookmark(book.id));
    const again = sampleBookmark(book.id, {
      cfi: existing.cfi,
      progress: 0.3,
      label: "Novo nome",
      createdAt: "2026-05-01T00:00:00.000Z",
      updatedAt: "2026-05-01T00:00:00.000Z",
    });

    const stored = await repository.save(again);

    const expected = { ...again, id: existing.id, createdAt: existing.createdAt };
    expect(stored).toEqual(expected);
    await expect(repository.listByBook(book.id)).resolves.toEqual([expected]);
  });

  it("fails when the stored row cannot be read back as a bookmark", async () => {
    await expect(repository.save(sampleBookmark(book.id, { label: "   " }))).rejects.toThrow(
      "O marcador salvo não pôde ser recuperado.",
    );
  });

  it("fails when the re-read finds no row", async () => {
    bridge.db.exec(`CREATE TRIGGER drop_bookmark AFTER INSERT ON bookmarks
      BEGIN DELETE FROM bookmarks WHERE id = NEW.id; END`);
    await expect(repository.save(sampleBookmark(book.id))).rejects.toThrow("O marcador salvo não pôde ser recuperado.");
  });

  it("rejects a bookmark of a book that does not exist", async () => {
    await expect(repository.save(sampleBookmark("no-such-book"))).rejects.toMatch(/FOREIGN KEY constraint failed/);
  });
});

describe("BookmarkRepository listing and deleting", () => {
  it("lists a book's bookmarks by progress, then creation time, with trimmed labels", async () => {
    const end = sampleBookmark(book.id, { cfi: "epubcfi(/6/20)", progress: 0.9 });
    const laterStart = sampleBookmark(book.id, { cfi: "epubcfi(/6/4)", progress: 0.1, createdAt: "2026-01-09T00:00:00.000Z" });
    const start = sampleBookmark(book.id, { cfi: "epubcfi(/6/2)", progress: 0.1, label: "  Início  " });
    for (const bookmark of [end, laterStart, start]) await repository.save(bookmark);
    await repository.save(sampleBookmark(otherBook.id));

    await expect(repository.listByBook(book.id)).resolves.toEqual([{ ...start, label: "Início" }, laterStart, end]);
  });

  it("deletes only when id and book both match", async () => {
    const bookmark = await repository.save(sampleBookmark(book.id));
    await repository.delete(bookmark.id, otherBook.id);
    await expect(repository.listByBook(book.id)).resolves.toEqual([bookmark]);
    await repository.delete(bookmark.id, book.id);
    await expect(repository.listByBook(book.id)).resolves.toEqual([]);
  });

  it.each([
    { name: "a label of spaces only", column: "label", value: "   " },
    { name: "an empty id", column: "id", value: "" },
    { name: "a cfi without the epubcfi( prefix", column: "cfi", value: "/6/4" },
    { name: "a progress that is not a number", column: "progress", value: "metade" },
    { name: "an empty creation time", column: "created_at", value: "" },
    { name: "an empty update time", column: "updated_at", value: "" },
  ])("leaves out a stored row with $name", async ({ column, value }) => {
    const good = await repository.save(sampleBookmark(book.id, { cfi: "epubcfi(/6/30)" }));
    await repository.save(sampleBookmark(book.id));
    bridge.db.pragma("ignore_check_constraints = ON");
    bridge.db.prepare(`UPDATE bookmarks SET ${column} = ? WHERE id != ?`).run(value, good.id);

    await expect(repository.listByBook(book.id)).resolves.toEqual([good]);
  });

  it("reads a stored progress above 1 back as 1", async () => {
    const bookmark = await repository.save(sampleBookmark(book.id));
    bridge.db.pragma("ignore_check_constraints = ON");
    bridge.db.prepare("UPDATE bookmarks SET progress = 1.5").run();
    await expect(repository.listByBook(book.id)).resolves.toEqual([{ ...bookmark, progress: 1 }]);
  });
});
