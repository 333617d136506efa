// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AnnotationRepository, LibraryRepository, selectAll } from "../../persistence";
import { ANNOTATION_RECORD, editableFieldsOf } from "../../shared/storedRecords";
import { ANNOTATION_COLORS, type Annotation } from "../../shared/types";
import { sampleBook } from "../../test-support/records";
import { createSqlTestBridge, type SqlTestBridge } from "../../test-support/sqlTestBridge";
import { ANNOTATION_CHANGES, AnnotationService } from "./annotationService";
import type { TextSelectionInfo } from "../readerTypes";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const ISO_MS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const RECT = { top: 10, right: 60, bottom: 30, left: 20, width: 40, height: 20 };

let bridge: SqlTestBridge;
let service: AnnotationService;
const book = sampleBook();

const selection = (text: string, cfi = "epubcfi(/6/4!/4/2,/1:0,/1:5)"): TextSelectionInfo => ({
  cfi,
  sectionIndex: 2,
  text,
  rect: RECT,
});

/** The row as the database holds it, in the record's keys. */
function storedRows(): Annotation[] {
  return bridge.db.prepare(`${selectAll(ANNOTATION_RECORD)} ORDER BY created_at`).all() as Annotation[];
}

beforeEach(async () => {
  bridge = createSqlTestBridge();
  bridge.install();
  await new LibraryRepository().addBook(book);
  service = new AnnotationService(new AnnotationRepository());
  vi.stubGlobal("location", { protocol: "lumenpage:" });
});

afterEach(() => {
  vi.unstubAllGlobals();
  bridge.close();
});

describe("AnnotationService inside the desktop host", () => {
  it("creates a yellow highlight without a note and stores every field", async () => {
    const created = await service.create(book.id, selection("Era uma vez"));
    expect(created).toMatchObject({
      bookId: book.id,
      cfi: "epubcfi(/6/4!/4/2,/1:0,/1:5)",
      sectionIndex: 2,
      selectedText: "Era uma vez",
      color: "yellow",
      note: null,
    });
    expect(created.id).toMatch(UUID_V4);
    expect(created.createdAt).toMatch(ISO_MS);
    expect(created.updatedAt).toBe(created.createdAt);
    expect(storedRows()).toEqual([created]);
    await expect(service.list(book.id)).resolves.toEqual([created]);
  });

  it.each([
    { name: "10,001 code units keeps its first 10,000", length: 10_001, kept: 10_000 },
    { name: "exactly 10,000 code units is kept whole", length: 10_000, kept: 10_000 },
    { name: "a short text is kept whole", length: 3, kept: 3 },
  ])("a selection of $name", async ({ length, kept }) => {
    const text = "ab".repeat(length).slice(0, length);
    const created = await service.create(book.id, selection(text));
    expect(created.selectedText).toBe(text.slice(0, kept));
    expect(storedRows()[0].selectedText).toHaveLength(kept);
  });

  it("cuts by UTF-16 code units, never inside a surrogate pair, which the host could not read", async () => {
    const cases = [
      { text: "a".repeat(9_999) + "😀", kept: "a".repeat(9_999) },
      { text: "a".repeat(9_998) + "😀😀", kept: "a".repeat(9_998) + "😀" },
    ];
    for (const [index, { text, kept }] of cases.entries()) {
      const created = await service.create(book.id, selection(text, `epubcfi(/6/4!/4/${index})`));
      expect(created.selectedText).toBe(kept);
      expect(storedRows()[index].selectedText).toBe(kept);
    }
    // what the host answers for a lone surrogate, as the page sends it ("\ud83d")
    const lone = { ...(await service.create(book.id, selection("x", "epubcfi(/6/4!/4/9)"))), id: crypto.randomUUID() };
    await expect(new AnnotationRepository().add({ ...lone, cfi: "epubcfi(/6/4!/4/8)", selectedText: "a\ud83d" })).rejects.toBe(
      "invalid args `db` for command `execute`: the arguments are not valid JSON",
    );
  });

  it.each([
    { name: "a colour alone keeps the note", changes: { color: "blue" as const }, color: "blue", note: "antes" },
    { name: "a note of blanks stores null", changes: { note: "  \n\t " }, color: "green", note: null },
    { name: "blanks around a note are removed", changes: { note: "  revisar isto \n" }, color: "green", note: "revisar isto" },
    { name: "a null note removes it", changes: { note: null }, color: "green", note: null },
    { name: "both at once", changes: { color: "pink" as const, note: "nova" }, color: "pink", note: "nova" },
  ])("update: $name, keeps createdAt and stores the row", async ({ changes, color, note }) => {
    const created = await service.create(book.id, selection("trecho"));
    const before = await service.update(created, { color: "green", note: "antes" });
    await new Promise((resolve) => setTimeout(resolve, 3));

    const after = await service.update(before, changes);
    expect(after).toEqual({ ...before, color, note, updatedAt: after.updatedAt });
    expect(after.createdAt).toBe(created.createdAt);
    expect(after.updatedAt > before.updatedAt).toBe(true);
    expect(storedRows()).toEqual([after]);
  });

  it("stores every colour of ANNOTATION_COLORS, and the database refuses any other", async () => {
    const created = await service.create(book.id, selection("trecho"));
    for (const color of ANNOTATION_COLORS) {
      await service.update(created, { color });
      expect(storedRows()[0].color).toBe(color);
    }
    const red = { color: "red" } as unknown as { color: "pink" };
    await expect(service.update(created, red)).rejects.toMatch(/CHECK constraint failed/);
    expect(storedRows()[0].color).toBe("pink");
  });

  it("passes the repository's failures on and stores nothing", async () => {
    await expect(service.create("no-such-book", selection("trecho"))).rejects.toMatch(/FOREIGN KEY constraint failed/);
    await service.create(book.id, selection("trecho"));
    await expect(service.create(book.id, selection("outro"))).rejects.toMatch(/UNIQUE constraint failed/);
    expect(storedRows()).toHaveLength(1);
  });

  it("deletes the highlight's row", async () => {
    const kept = await service.create(book.id, selection("fica", "epubcfi(/6/2!/4/1:0)"));
    const removed = await service.create(book.id, selection("sai"));
    await service.delete(removed);
    expect(storedRows()).toEqual([kept]);
  });
});

describe("the highlight's changes", () => {
  it("apply to exactly the fields that the records' description marks editable, which the update stores", () => {
    expect(Object.keys(ANNOTATION_CHANGES).sort()).toEqual(editableFieldsOf(ANNOTATION_RECORD).sort());
  });
});

describe("AnnotationService outside the desktop host", () => {
  it("keeps everything in memory and sends no command", async () => {
    const stored = await service.create(book.id, selection("guardado"));
    vi.stubGlobal("location", { protocol: "http:" });
    bridge.calls.length = 0;

    await expect(service.list(book.id)).resolves.toEqual([]);
    const created = await service.create(book.id, selection("prévia", "epubcfi(/6/2!/4/1:0)"));
    expect(created).toMatchObject({ color: "yellow", note: null, selectedText: "prévia" });
    expect(created.id).toMatch(UUID_V4);
    const updated = await service.update(created, { note: " nota " });
    expect(updated.note).toBe("nota");
    await service.delete(stored);

    expect(bridge.calls).toEqual([]);
    expect(storedRows()).toEqual([stored]);
  });
});
