// @vitest-environment node
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Book, PickedFile } from "../shared/types";
import { LibraryRepository } from "../persistence";
import { LibraryService } from "./LibraryService";
import { createTestHost, type TestHost } from "../test-support/testHost";
import { insertRecord } from "../../tests/fixtures/stored-records.mjs";

const DESKTOP_ONLY = "A biblioteca persistente está disponível somente no aplicativo desktop.";
const SHA256_OF_ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
const JPEG = Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 9, 9]);

const epub = (name: string, text = "abc"): PickedFile => ({ name, bytes: new TextEncoder().encode(text) });

let host: TestHost;
let service: LibraryService;

beforeEach(() => {
  host = createTestHost();
  service = new LibraryService(new LibraryRepository());
});

afterEach(() => {
  vi.unstubAllGlobals();
  host.close();
});

function runInDesktopHost() {
  vi.stubGlobal("location", { protocol: "lumenpage:" });
}

async function importNew(file: PickedFile = epub("Dom Casmurro.epub")): Promise<Book> {
  const result = await service.importBook(file);
  expect(result.created).toBe(true);
  return result.book!;
}

/** Stores a cover through the host as an opening would, and answers the updated book. */
async function openWithCover(book: Book, bytes = PNG): Promise<Book> {
  await service.finishOpening(book, { title: book.title, cover: { bytes, mediaType: "image/png" } });
  return (await service.listBooks()).find((listed) => listed.id === book.id)!;
}

describe("importBook", () => {
  beforeEach(runInDesktopHost);

  it("writes a new book file and adds its row", async () => {
    const book = await importNew(epub("Dom Casmurro.EPUB"));

    expect(book).toMatchObject({
      fileName: "Dom Casmurro.EPUB",
      storedPath: `library/${book.id}.epub`,
      fileHash: SHA256_OF_ABC,
      fileSize: 3,
      title: "Dom Casmurro",
      author: null,
      coverPath: null,
      isFavorite: false,
      lastOpenedAt: null,
      readingProgress: null,
    });
    expect(book.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(book.addedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(host.libraryFiles()).toEqual([book.storedPath]);
    expect(await service.listBooks()).toEqual([book]);
  });

  it.each([
    { name: "Livro.epub.epub", title: "Livro.epub" },
    { name: "Livro.Epub", title: "Livro" },
    { name: "Livro.epubx.epub", title: "Livro.epubx" },
  ])("takes the title $title from the name $name", async ({ name, title }) => {
    expect((await importNew(epub(name))).title).toBe(title);
  });

  it("gives the stored book for the same bytes under another name and writes nothing", async () => {
    const first = await importNew(epub("a.epub"));
    const callsBefore = host.hostCalls().length;

    const again = await service.importBook(epub("another name.epub"));

    expect(again).toEqual({ book: first, created: false });
    expect(host.hostCalls().slice(callsBefore)).toEqual([]);
    expect(host.libraryFiles()).toEqual([first.storedPath]);
    expect(await service.listBooks()).toHaveLength(1);
  });

  it("removes the written file again when the row cannot be added", async () => {
    // the same file stored by another import between the hash lookup and the insert
    host.bridge.handle("plugin:fs|write_file", (args) => {
      writeFileSync(join(host.dataFolder, String(args.path)), args.bytes as Uint8Array);
      insertRecord(host.bridge.db, "books", { id: "other", fileName: "a.epub", storedPath: "library/other.epub", fileHash: SHA256_OF_ABC });
    });

    await expect(service.importBook(epub("a.epub"))).rejects.toMatch(/UNIQUE constraint failed: books\.file_hash/);

    expect(host.hostCalls()).toEqual(["plugin:fs|mkdir", "plugin:fs|write_file", "plugin:fs|remove"]);
    expect(host.libraryFiles()).toEqual([]);
  });

  it("fails with the database's error even when removing the written file fails too", async () => {
    host.bridge.db.exec(
      "CREATE TRIGGER refuse_books BEFORE INSERT ON books BEGIN SELECT RAISE(ABORT, 'disk full'); END",
    );
    host.bridge.handle("plugin:fs|remove", () => {
      throw "Permission denied (os error 13)";
    });

    await expect(service.importBook(epub("a.epub"))).rejects.toMatch(/disk full/);
    expect(host.libraryFiles()).toHaveLength(1);
  });
});

describe("discardImport", () => {
  beforeEach(runInDesktopHost);

  it("removes the row and the file of a book this import created", async () => {
    const result = await service.importBook(epub("a.epub"));

    await service.discardImport(result);

    expect(await service.listBooks()).toEqual([]);
    expect(host.libraryFiles()).toEqual([]);
  });

  it("leaves a book that was already in the library alone", async () => {
    const book = await importNew();
    const callsBefore = host.bridge.calls.length;

    await service.discardImport(await service.importBook(epub("same bytes.epub")));
    await service.discardImport({ book, created: false });

    expect(host.bridge.calls.slice(callsBefore).map((call) => call.name)).toEqual([
      "plugin:sql|select", // the hash lookup of the second import
    ]);
    expect(await service.listBooks()).toEqual([book]);
    expect(host.libraryFiles()).toEqual([book.storedPath]);
  });
});

describe("removeBook", () => {
  beforeEach(runInDesktopHost);

  it("deletes the rows first, then the book and cover files", async () => {
    const book = await openWithCover(await importNew());
    await service.saveReadingPosition(book.id, { version: 1, type: "epub-cfi", value: "epubcfi(/6/2)", progress: 0.5 });
    const callsBefore = host.bridge.calls.length;

    await expect(service.removeBook(book)).resolves.toEqual({ cleanupComplete: true });

    const sent = host.bridge.calls.slice(callsBefore).map((call) => String(call.args.query ?? call.name).trim());
    expect(sent).toEqual([
      "DELETE FROM bookmarks WHERE book_id = $1",
      "DELETE FROM annotations WHERE book_id = $1",
      "DELETE FROM reading_positions WHERE book_id = $1",
      "DELETE FROM books WHERE id = $1",
      "plugin:fs|remove",
      "plugin:fs|remove",
    ]);
    expect(await service.listBooks()).toEqual([]);
    expect(host.libraryFiles()).toEqual([]);
  });

  it.each([
    { failing: "book", kept: (book: Book) => book.storedPath },
    { failing: "cover", kept: (book: Book) => book.coverPath! },
  ])("still deletes the rows and the other file when removing the $failing file fails", async ({ kept }) => {
    const book = await openWithCover(await importNew());
    host.failRemoval(kept(book), "Permission denied (os error 13)");

    await expect(service.removeBook(book)).resolves.toEqual({ cleanupComplete: false });

    expect(await service.listBooks()).toEqual([]);
    expect(host.libraryFiles()).toEqual([kept(book)]);
  });

  it.each([
    {
      name: "a stored path whose extension differs in case",
      change: (book: Book) => ({ ...book, storedPath: `library/${book.id}.EPUB` }),
      text: "O arquivo do livro não pertence à biblioteca gerenciada.",
    },
    {
      name: "a stored path outside the library",
      change: (book: Book) => ({ ...book, storedPath: `../${book.id}.epub` }),
      text: "O arquivo do livro não pertence à biblioteca gerenciada.",
    },
    {
      name: "a stored path of another book",
      change: (book: Book) => ({ ...book, storedPath: "library/00000000-0000-0000-0000-000000000000.epub" }),
      text: "O arquivo do livro não pertence à biblioteca gerenciada.",
    },
    {
      name: "a cover of another extension",
      change: (book: Book) => ({ ...book, coverPath: `library/covers/${book.id}.svg` }),
      text: "A capa do livro não pertence à biblioteca gerenciada.",
    },
    {
      name: "a cover outside the covers folder",
      change: (book: Book) => ({ ...book, coverPath: `library/${book.id}.png` }),
      text: "A capa do livro não pertence à biblioteca gerenciada.",
    },
  ])("refuses $name and touches nothing", async ({ change, text }) => {
    const book = await openWithCover(await importNew());
    const callsBefore = host.bridge.calls.length;

    await expect(service.removeBook(change(book))).rejects.toThrow(text);

    expect(host.bridge.calls.length).toBe(callsBefore);
    expect(host.libraryFiles()).toHaveLength(2);
  });

  it("accepts backslashes in the stored path and a cover path in capitals", async () => {
    const book = await openWithCover(await importNew());
    const coverPath = `LIBRARY\\COVERS\\${book.id.toUpperCase()}.PNG`;
    const removed: unknown[] = [];
    host.bridge.handle("plugin:fs|remove", (args) => void removed.push(args.path));

    await service.removeBook({ ...book, storedPath: `library\\${book.id}.epub`, coverPath });

    expect(removed).toEqual([book.storedPath, `LIBRARY/COVERS/${book.id.toUpperCase()}.PNG`]);
    expect(await service.listBooks()).toEqual([]);
  });
});

describe("readBook", () => {
  beforeEach(runInDesktopHost);

  it("reads the library copy back under the picked name", async () => {
    const book = await importNew(epub("Iracema.epub", "the whole book"));

    const file = await service.readBook(book);

    expect(file.name).toBe("Iracema.epub");
    expect(new TextDecoder().decode(file.bytes)).toBe("the whole book");
    expect(host.bridge.calls.at(-1)).toEqual({ name: "read_library_file", args: { fileName: `${book.id}.epub` } });
  });

  it("refuses an empty library copy", async () => {
    const book = await importNew();
    writeFileSync(join(host.dataFolder, book.storedPath), new Uint8Array(0));

    await expect(service.readBook(book)).rejects.toThrow("A cópia local deste livro está vazia.");
  });

  it("refuses a stored path outside the library before asking the host", async () => {
    const book = await importNew();
    const callsBefore = host.bridge.calls.length;

    await expect(service.readBook({ ...book, storedPath: "books/a.epub" })).rejects.toThrow(
      "O arquivo não pertence à biblioteca local.",
    );
    expect(host.bridge.calls.length).toBe(callsBefore);
  });
});

describe("finishOpening", () => {
  beforeEach(runInDesktopHost);

  it("stores the cover through the host and the metadata in the row", async () => {
    const book = await importNew();

    await service.finishOpening(book, {
      title: "Dom Casmurro",
      author: "Machado de Assis",
      cover: { bytes: JPEG, mediaType: "image/jpeg" },
    });

    expect(host.bridge.calls.find((call) => call.name === "write_library_cover")?.args).toEqual({
      bookId: book.id,
      extension: "jpg",
      bytes: Array.from(JPEG),
    });
    const [stored] = await service.listBooks();
    expect(stored).toMatchObject({
      title: "Dom Casmurro",
      author: "Machado de Assis",
      coverPath: `library/covers/${book.id}.jpg`,
    });
    expect(stored.lastOpenedAt).toMatch(/Z$/);
    expect(host.libraryFiles()).toContain(`library/covers/${book.id}.jpg`);
  });

  it.each([
    // title, its stated direction, author, its stated direction, what the row keeps
    ["CSS: הרפתקה חדשה!", "rtl", "Dave Cramer", "rtl", ["\u200fCSS: הרפתקה חדשה!", "\u200fDave Cramer"]],
    ["CSS: הרפתקה חדשה!", "auto", "Dave Cramer", undefined, ["CSS: הרפתקה חדשה!", "Dave Cramer"]],
    ["הרפתקה CSS", "ltr", "דוד", "rtl", ["\u200eהרפתקה CSS", "דוד"]],
  ] as const)("keeps %j stated %s and %j stated %s so that their letters draw them so", async (title, titleDir, author, authorDir, kept) => {
    const book = await importNew();
    await service.finishOpening(book, { title, titleDir, author, authorDir });
    const [stored] = await service.listBooks();
    expect([stored.title, stored.author]).toEqual(kept);
  });

  it("keeps the earlier cover path when the reader finds no cover", async () => {
    const book = await openWithCover(await importNew());

    await service.finishOpening(book, { title: "Outro título" });

    const [stored] = await service.listBooks();
    expect(stored).toMatchObject({ title: "Outro título", author: null, coverPath: book.coverPath });
  });

  it("updates nothing when the host refuses the cover", async () => {
    const book = await importNew();
    host.bridge.handle("write_library_cover", () => {
      throw "O conteúdo da capa não corresponde a uma imagem permitida.";
    });

    await expect(
      service.finishOpening(book, { title: "Novo", cover: { bytes: JPEG, mediaType: "image/png" } }),
    ).rejects.toBe("O conteúdo da capa não corresponde a uma imagem permitida.");
    expect(await service.listBooks()).toEqual([book]);
  });
});

describe("texts a backup would refuse", () => {
  beforeEach(runInDesktopHost);

  // "𝄞" is a surrogate pair: a cut one unit short of it would leave half of it
  it.each([
    { name: "a title", metadata: { title: `${"a".repeat(1_999)}𝄞${"b".repeat(400)}` }, field: "title", kept: 1_999 },
    { name: "an author", metadata: { title: "Livro", author: `${"c".repeat(999)}𝄞tail` }, field: "author", kept: 999 },
    { name: "a title of exactly the limit", metadata: { title: "t".repeat(2_000) }, field: "title", kept: 2_000 },
  ] as const)("stores $name cut to its limit at a character's boundary", async ({ metadata, field, kept }) => {
    await service.finishOpening(await importNew(), metadata);
    const [stored] = await service.listBooks();
    expect(stored[field]).toBe((metadata as Record<string, string>)[field].slice(0, kept));
  });

  it("imports a long file name cut, and a file named only '.epub' under its name", async () => {
    const long = await importNew(epub(`${"n".repeat(600)}.epub`, "one"));
    expect(long.fileName).toHaveLength(512);
    const bare = await importNew(epub(".epub", "two"));
    expect(bare.title).toBe(".epub");
  });

  it("leaves a position whose CFI a backup would refuse unstored, with a warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const book = await importNew();
    const kept = { version: 1, type: "epub-cfi", value: "epubcfi(/6/4!/2)", progress: 0.25 } as const;
    await service.saveReadingPosition(book.id, kept);

    await service.saveReadingPosition(book.id, { ...kept, value: `epubcfi(/6/4[${"i".repeat(17_000)}]!/2)` });

    expect(await service.getReadingPosition(book.id)).toEqual(kept);
    expect(warn).toHaveBeenCalledWith("A posição de leitura não foi salva: um backup não a aceitaria.", expect.any(Number));
  });
});

describe("createCoverUrl", () => {
  beforeEach(runInDesktopHost);

  it("gives an object URL of the cover typed by its extension", async () => {
    const book = await openWithCover(await importNew());
    const url = await service.createCoverUrl(book);

    expect(url).toMatch(/^blob:/);
    const blob = await (await fetch(url!)).blob();
    expect(blob.type).toBe("image/png");
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(PNG);
    URL.revokeObjectURL(url!);
  });

  it.each([
    { name: "no cover path", change: (book: Book) => ({ ...book, coverPath: null }) },
    { name: "a missing cover file", change: (book: Book) => ({ ...book, coverPath: `library/covers/${book.id}.gif` }) },
    { name: "a path outside the library", change: (book: Book) => ({ ...book, coverPath: "/etc/passwd" }) },
  ])("gives null for $name", async ({ change }) => {
    const book = await openWithCover(await importNew());
    await expect(service.createCoverUrl(change(book))).resolves.toBeNull();
  });
});

describe("favourites and reading positions", () => {
  beforeEach(runInDesktopHost);

  it("stores the flag and the latest position of a book", async () => {
    const book = await importNew();
    const locator = { version: 1, type: "epub-cfi", value: "epubcfi(/6/4!/2)", progress: 0.25 } as const;

    await service.setFavorite(book.id, true);
    await service.saveReadingPosition(book.id, { ...locator, progress: 0.1 });
    await service.saveReadingPosition(book.id, locator);

    expect(await service.getReadingPosition(book.id)).toEqual(locator);
    expect((await service.listBooks())[0]).toMatchObject({ isFavorite: true, readingProgress: 0.25 });
  });
});

describe("outside the desktop host", () => {
  it("keeps no book and sends nothing to the host", async () => {
    const book = { id: "b", storedPath: "library/b.epub", coverPath: "library/covers/b.png" } as Book;

    expect(await service.listBooks()).toEqual([]);
    expect(await service.importBook(epub("a.epub"))).toEqual({ book: null, created: false });
    await expect(service.readBook(book)).rejects.toThrow(DESKTOP_ONLY);
    await expect(service.removeBook(book)).rejects.toThrow(DESKTOP_ONLY);
    expect(await service.createCoverUrl(book)).toBeNull();
    await service.discardImport({ book, created: true });

    expect(host.bridge.calls).toEqual([]);
  });
});
