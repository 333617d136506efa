// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BookmarkRepository, LibraryRepository, selectAll } from "../../persistence";
import { BOOKMARK_RECORD } from "../../shared/storedRecords";
import type { Bookmark, ReadingLocator } from "../../shared/types";
import { sampleBook } from "../../test-support/records";
import { createSqlTestBridge, type SqlTestBridge } from "../../test-support/sqlTestBridge";
import { BookmarkService } from "./bookmarkService";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const INVALID_POSITION = "A posição atual do livro não é válida.";
const INVALID_BOOK = "O livro do marcador é inválido.";
const MISSING_TITLE = "O marcador precisa de um título.";

let bridge: SqlTestBridge;
let service: BookmarkService;
const book = sampleBook();
const otherBook = sampleBook();

const at = (value: string, progress = 0.5): ReadingLocator => ({ version: 1, type: "epub-cfi", value, progress });
const CFI = "epubcfi(/6/8!/4/2/1:0)";

function storedRows(): Bookmark[] {
  return bridge.db.prepare(`${selectAll(BOOKMARK_RECORD)} ORDER BY progress`).all() as Bookmark[];
}

beforeEach(async () => {
  bridge = createSqlTestBridge();
  bridge.install();
  const library = new LibraryRepository();
  await library.addBook(book);
  await library.addBook(otherBook);
  service = new BookmarkService(new BookmarkRepository());
  vi.stubGlobal("location", { protocol: "lumenpage:" });
});

afterEach(() => {
  vi.unstubAllGlobals();
  bridge.close();
});

describe("BookmarkService.save", () => {
  it("stores a new bookmark with the trimmed book id", async () => {
    const saved = await service.save(`  ${book.id} `, at(CFI, 0.25), "Capítulo 2");
    expect(saved).toMatchObject({ bookId: book.id, cfi: CFI, progress: 0.25, label: "Capítulo 2" });
    expect(saved.id).toMatch(UUID_V4);
    expect(saved.updatedAt).toBe(saved.createdAt);
    expect(storedRows()).toEqual([saved]);
  });

  it.each([
    { name: "line breaks and tabs become single blanks", label: " Capítulo\n\t 2 ", stored: "Capítulo 2" },
    { name: "200 code units keep their first 160", label: "a".repeat(200), stored: "a".repeat(160) },
    { name: "a cut that ends on a blank is read back trimmed", label: `${"a".repeat(159)} b`, stored: "a".repeat(159) },
  ])("title: $name", async ({ label, stored }) => {
    const saved = await service.save(book.id, at(CFI), label);
    expect(saved.label).toBe(stored);
    expect(storedRows()[0].label.trim()).toBe(stored);
  });

  it.each([
    { name: "version 2", locator: { ...at(CFI), version: 2 } },
    { name: "another type", locator: { ...at(CFI), type: "href" } },
    { name: "a value that is not an EPUB CFI", locator: at("/6/8!/4/2") },
    { name: "a value of 16,385 code units", locator: at("epubcfi(" + "a".repeat(16_385 - 8)) },
    { name: "a progress that is NaN", locator: at(CFI, Number.NaN) },
    { name: "an infinite progress", locator: at(CFI, Number.POSITIVE_INFINITY) },
    { name: "a progress given as text", locator: { ...at(CFI), progress: "0.5" } },
    { name: "no position at all", locator: null },
  ])("refuses $name with the position message and stores nothing", async ({ locator }) => {
    await expect(service.save(book.id, locator as ReadingLocator, "Título")).rejects.toThrow(INVALID_POSITION);
    expect(storedRows()).toEqual([]);
  });

  it.each([
    { name: "above 1 is stored as 1", progress: 1.2, stored: 1 },
    { name: "below 0 is stored as 0", progress: -0.1, stored: 0 },
  ])("a progress $name", async ({ progress, stored }) => {
    await expect(service.save(book.id, at(CFI, progress), "Título")).resolves.toMatchObject({ progress: stored });
    expect(storedRows()[0].progress).toBe(stored);
  });

  it("accepts a value of exactly 16,384 code units", async () => {
    const value = "epubcfi(" + "a".repeat(16_384 - 8);
    await expect(service.save(book.id, at(value), "Título")).resolves.toMatchObject({ cfi: value });
  });

  it("checks the book id, then the position, then the title, before anything is stored", async () => {
    bridge.calls.length = 0;
    await expect(service.save("  ", at("ruim"), "  ")).rejects.toThrow(INVALID_BOOK);
    await expect(service.save(book.id, at("ruim"), "  ")).rejects.toThrow(INVALID_POSITION);
    await expect(service.save(book.id, at(CFI), " \n\t ")).rejects.toThrow(MISSING_TITLE);
    expect(bridge.calls).toEqual([]);
  });

  it("saving at a CFI that has a bookmark keeps its id and creation time", async () => {
    const first = await service.save(book.id, at(CFI, 0.2), "Primeiro");
    await new Promise((resolve) => setTimeout(resolve, 3));
    const second = await service.save(book.id, at(CFI, 0.3), "Segundo");
    expect(second).toEqual({ ...first, progress: 0.3, label: "Segundo", updatedAt: second.updatedAt });
    expect(second.updatedAt > first.updatedAt).toBe(true);
    expect(storedRows()).toEqual([second]);
  });
});

describe("BookmarkService.list and delete", () => {
  it("lists by progress; deleting never touches another book's bookmark", async () => {
    const late = await service.save(book.id, at("epubcfi(/6/10!/4)", 0.9), "Fim");
    const early = await service.save(book.id, at("epubcfi(/6/2!/4)", 0.1), "Início");
    const foreign = await service.save(otherBook.id, at(CFI), "Outro livro");
    await expect(service.list(book.id)).resolves.toEqual([early, late]);

    await service.delete({ ...foreign, bookId: book.id });
    await service.delete(early);
    expect(storedRows()).toEqual([foreign, late].sort((a, b) => a.progress - b.progress));
  });

  it.each([
    { name: "inside the desktop host", protocol: "lumenpage:" },
    { name: "outside it", protocol: "http:" },
  ])("refuses a book id of blanks $name", async ({ protocol }) => {
    vi.stubGlobal("location", { protocol });
    await expect(service.list(" \t")).rejects.toThrow(INVALID_BOOK);
    await expect(service.save(" ", at(CFI), "Título")).rejects.toThrow(INVALID_BOOK);
  });

  it("outside the desktop host lists nothing and stores nothing", async () => {
    await service.save(book.id, at(CFI), "Guardado");
    vi.stubGlobal("location", { protocol: "http:" });
    bridge.calls.length = 0;
    await expect(service.list(book.id)).resolves.toEqual([]);
    const preview = await service.save(book.id, at("epubcfi(/6/2!/4)"), "Prévia");
    expect(preview).toMatchObject({ label: "Prévia", bookId: book.id });
    await service.delete(preview);
    expect(bridge.calls).toEqual([]);
    expect(storedRows()).toHaveLength(1);
  });
});
