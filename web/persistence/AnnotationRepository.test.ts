// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import { sampleAnnotation, sampleBook } from "../test-support/records";
import { AnnotationRepository } from "./AnnotationRepository";
import { LibraryRepository } from "./LibraryRepository";

let bridge: SqlTestBridge;
let repository: AnnotationRepository;
const book = sampleBook();
const otherBook = sampleBook();

beforeEach(async () => {
  bridge = createSqlTestBridge();
  bridge.install();
  repository = new AnnotationRepository();
  const library = new LibraryRepository();
  await library.addBook(book);
  await library.addBook(otherBook);
});
afterEach(() => bridge.close());

describe("AnnotationRepository", () => {
  it("lists a book's highlights by section, then by creation time", async () => {
    const late = sampleAnnotation(book.id, { cfi: "epubcfi(/6/4!/1)", sectionIndex: 2, createdAt: "2026-01-01T00:00:00.000Z" });
    const second = sampleAnnotation(book.id, { cfi: "epubcfi(/6/2!/2)", sectionIndex: 1, createdAt: "2026-01-03T00:00:00.000Z", note: "nota" });
    const first = sampleAnnotation(book.id, { cfi: "epubcfi(/6/2!/3)", sectionIndex: 1, createdAt: "2026-01-02T00:00:00.000Z" });
    const elsewhere = sampleAnnotation(otherBook.id);
    for (const annotation of [late, second, first, elsewhere]) await repository.add(annotation);

    await expect(repository.listByBook(book.id)).resolves.toEqual([first, second, late]);
  });

  it("rejects a second highlight of the same range", async () => {
    const annotation = sampleAnnotation(book.id);
    await repository.add(annotation);
    await expect(repository.add({ ...annotation, id: "another-id" })).rejects.toMatch(/UNIQUE constraint failed/);
  });

  it("rejects a highlight of a book that does not exist", async () => {
    await expect(repository.add(sampleAnnotation("no-such-book"))).rejects.toMatch(/FOREIGN KEY constraint failed/);
  });

  it("updates colour, note and time only for the highlight of that book", async () => {
    const annotation = sampleAnnotation(book.id);
    await repository.add(annotation);
    const changed = { ...annotation, color: "pink" as const, note: "revisar", updatedAt: "2026-02-01T00:00:00.000Z" };

    await repository.update({ ...changed, bookId: otherBook.id });
    await expect(repository.listByBook(book.id)).resolves.toEqual([annotation]);

    await repository.update({ ...changed, selectedText: "ignorado" });
    await expect(repository.listByBook(book.id)).resolves.toEqual([changed]);
  });

  it("deletes by id", async () => {
    const kept = sampleAnnotation(book.id, { cfi: "epubcfi(/6/2!/9)" });
    const removed = sampleAnnotation(book.id);
    await repository.add(kept);
    await repository.add(removed);
    await repository.delete(removed.id);
    await repository.delete("no-such-id");
    await expect(repository.listByBook(book.id)).resolves.toEqual([kept]);
  });

  it.each([
    { name: "a colour outside the highlight colours", column: "color", value: "red" },
    { name: "an empty id", column: "id", value: "" },
    { name: "a cfi without the epubcfi( prefix", column: "cfi", value: "/6/4!/4" },
    { name: "a negative section index", column: "section_index", value: -1 },
    { name: "a fractional section index", column: "section_index", value: 1.5 },
    { name: "an empty selected text", column: "selected_text", value: "" },
  ])("leaves out a stored row with $name", async ({ column, value }) => {
    const good = sampleAnnotation(book.id, { cfi: "epubcfi(/6/2!/8)" });
    await repository.add(good);
    await repository.add(sampleAnnotation(book.id));
    bridge.db.pragma("ignore_check_constraints = ON");
    bridge.db.prepare(`UPDATE annotations SET ${column} = ? WHERE id != ?`).run(value, good.id);

    await expect(repository.listByBook(book.id)).resolves.toEqual([good]);
  });
});
