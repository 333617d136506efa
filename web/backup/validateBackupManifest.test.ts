import { describe, expect, it } from "vitest";
import {
  BOOK_ID,
  CFI,
  HASH,
  OTHER_BOOK_ID,
  OTHER_HASH,
  TIME,
  annotationRecord,
  bookRecord,
  bookmarkRecord,
  manifestValue,
  positionRecord,
  settingRecord,
  type ManifestShape,
} from "../test-support/manifestFixtures";
import { validateBackupManifest } from "./validateBackupManifest";
import { DEFAULT_PREFERENCES } from "../shared/preferences";
import {
  ANNOTATION_RECORD,
  BOOK_RECORD,
  BOOKMARK_RECORD,
  READING_POSITION_RECORD,
  SETTING_RECORD,
  STORED_PREFERENCES,
  fieldsOf,
  type StoredRecord,
} from "../shared/storedRecords";
import { FROZEN_MANIFEST_TEXT } from "../test-support/frozenManifest";

type Mutation = (manifest: ManifestShape) => unknown;

const book = (m: ManifestShape) => m.data.books[0];
const position = (m: ManifestShape) => m.data.readingPositions[0];
const annotation = (m: ManifestShape) => m.data.annotations[0];
const bookmark = (m: ManifestShape) => m.data.bookmarks[0];
const setting = (m: ManifestShape) => m.data.settings[0];

/** Applies the change to a valid manifest; a returned value replaces the whole manifest. */
function refusal(mutate: Mutation): () => unknown {
  return () => {
    const manifest = manifestValue();
    const replaced = mutate(manifest);
    return validateBackupManifest(replaced === undefined ? manifest : replaced);
  };
}

function refusalTable(rows: [string, Mutation, string][]) {
  it.each(rows)("%s", (_name, mutate, message) => {
    expect(refusal(mutate)).toThrow(new Error(message));
  });
}

const INCOMPATIBLE = "Este arquivo não é um backup compatível do LUMENPAGE.";
const BAD_SIZE = "O backup contém um tamanho de livro inválido.";
const BAD_COVER = "O backup contém um caminho de capa não gerenciado.";
const UNMANAGED_BOOK = "O backup contém um caminho de livro não gerenciado.";
const ORPHAN = "O backup contém dados ligados a um livro inexistente.";

describe("validateBackupManifest: document", () => {
  refusalTable([
    ["manifest is an array", () => [], "O backup não possui a estrutura esperada."],
    ["manifest is null", () => null, "O backup não possui a estrutura esperada."],
    ["manifest is a number", () => 1, "O backup não possui a estrutura esperada."],
    ["version is a text", (m) => void (m.version = "1"), INCOMPATIBLE],
    ["version is 2", (m) => void (m.version = 2), INCOMPATIBLE],
    ["format in upper case", (m) => void (m.format = "LUMENPAGE-BACKUP"), INCOMPATIBLE],
    ["format checked before data", (m) => void ((m.format = "x"), (m.data = [] as never)), INCOMPATIBLE],
    ["data is an array", (m) => void (m.data = [] as never), "Os dados do backup não possui a estrutura esperada."],
    ["data is missing", (m) => void delete (m as Record<string, unknown>).data, "Os dados do backup não possui a estrutura esperada."],
    [
      "10,001 books fail on the list before any record",
      (m) => void (m.data.books = Array.from({ length: 10_001 }, () => ({ id: "not an id" }))),
      "A lista de livros é inválido ou excede o limite permitido.",
    ],
    ["books not an array", (m) => void (m.data.books = {} as never), "A lista de livros é inválido ou excede o limite permitido."],
    [
      "10,001 reading positions",
      (m) => void (m.data.readingPositions = Array.from({ length: 10_001 }, positionRecord)),
      "As posições de leitura é inválido ou excede o limite permitido.",
    ],
    [
      "annotations missing",
      (m) => void delete (m.data as Record<string, unknown>).annotations,
      "As marcações é inválido ou excede o limite permitido.",
    ],
    ["bookmarks null", (m) => void (m.data.bookmarks = null as never), "Os marcadores é inválido ou excede o limite permitido."],
    [
      "settings missing",
      (m) => void delete (m.data as Record<string, unknown>).settings,
      "As configurações é inválido ou excede o limite permitido.",
    ],
    [
      "1,001 settings",
      (m) => void (m.data.settings = Array.from({ length: 1_001 }, (_, i) => settingRecord(`k${i}`))),
      "As configurações é inválido ou excede o limite permitido.",
    ],
    [
      "a whole array before the next: a bad book wins over a missing settings array",
      (m) => void ((book(m).title = " "), delete (m.data as Record<string, unknown>).settings),
      "Título do livro é inválido.",
    ],
    [
      "records in order: the first bad book is reported",
      (m) => void m.data.books.push({ ...bookRecord(OTHER_BOOK_ID, OTHER_HASH), fileName: "" }, { id: "x" }),
      "Nome do arquivo do livro é inválido.",
    ],
    ["createdAt not a date", (m) => void (m.createdAt = "ontem"), "Data de criação do backup contém uma data inválida."],
    ["createdAt missing", (m) => void delete (m as Record<string, unknown>).createdAt, "Data de criação do backup é inválido."],
    ["createdAt longer than 64", (m) => void (m.createdAt = TIME + " ".repeat(41)), "Data de criação do backup é inválido."],
    ["createdAt checked after the references", (m) => void ((m.createdAt = "x"), (bookmark(m).bookId = OTHER_BOOK_ID)), ORPHAN],
  ]);
});

describe("validateBackupManifest: book records", () => {
  refusalTable([
    ["record not an object", (m) => void (m.data.books[0] = null as never), "Um livro do backup não possui a estrutura esperada."],
    ["record is an array", (m) => void (m.data.books[0] = [] as never), "Um livro do backup não possui a estrutura esperada."],
    ["id not a UUID", (m) => void (book(m).id = "0f8fad5b-d9cb-469f-a165-70867728950z"), "Identificador do livro é inválido."],
    ["id of 37 units", (m) => void (book(m).id = BOOK_ID + "0"), "Identificador do livro é inválido."],
    ["id before storedPath", (m) => void ((book(m).id = 7), (book(m).storedPath = "")), "Identificador do livro é inválido."],
    ["storedPath blank", (m) => void (book(m).storedPath = "   "), "Caminho interno do livro é inválido."],
    ["storedPath over 128", (m) => void (book(m).storedPath = "library/" + "a".repeat(121)), "Caminho interno do livro é inválido."],
    ["storedPath of another book", (m) => void (book(m).storedPath = `library/${OTHER_BOOK_ID}.epub`), UNMANAGED_BOOK],
    ["storedPath id in other case", (m) => void (book(m).storedPath = `library/${BOOK_ID.toUpperCase()}.epub`), UNMANAGED_BOOK],
    ["storedPath outside library", (m) => void (book(m).storedPath = `../${BOOK_ID}.epub`), UNMANAGED_BOOK],
    ["coverPath absent", (m) => void delete book(m).coverPath, "Caminho da capa é inválido."],
    ["coverPath blank", (m) => void (book(m).coverPath = ""), "Caminho da capa é inválido."],
    ["coverPath over 160", (m) => void (book(m).coverPath = "library/covers/" + "a".repeat(146)), "Caminho da capa é inválido."],
    ["coverPath bmp", (m) => void (book(m).coverPath = `library/covers/${BOOK_ID}.bmp`), BAD_COVER],
    ["coverPath of another book", (m) => void (book(m).coverPath = `library/covers/${OTHER_BOOK_ID}.png`), BAD_COVER],
    ["coverPath with trailing text", (m) => void (book(m).coverPath = `library/covers/${BOOK_ID}.png.exe`), BAD_COVER],
    ["coverPath before fileHash", (m) => void ((book(m).coverPath = "x"), (book(m).fileHash = "")), BAD_COVER],
    ["fileHash blank", (m) => void (book(m).fileHash = ""), "Hash do livro é inválido."],
    ["fileHash over 64", (m) => void (book(m).fileHash = HASH + "a"), "Hash do livro é inválido."],
    ["fileHash not hexadecimal", (m) => void (book(m).fileHash = "g".repeat(64)), "O backup contém um hash de livro inválido."],
    ["fileHash too short", (m) => void (book(m).fileHash = "a".repeat(63)), "O backup contém um hash de livro inválido."],
    ["fileSize 0", (m) => void (book(m).fileSize = 0), BAD_SIZE],
    ["fileSize 1.5", (m) => void (book(m).fileSize = 1.5), BAD_SIZE],
    ["fileSize 2^53", (m) => void (book(m).fileSize = 2 ** 53), BAD_SIZE],
    ["fileSize as text", (m) => void (book(m).fileSize = "1234"), BAD_SIZE],
    ["isFavorite as 1", (m) => void (book(m).isFavorite = 1), "O estado de favorito do backup é inválido."],
    ["isFavorite before fileName", (m) => void ((book(m).isFavorite = null), (book(m).fileName = "")), "O estado de favorito do backup é inválido."],
    ["fileName blank", (m) => void (book(m).fileName = " \t"), "Nome do arquivo do livro é inválido."],
    ["fileName over 512", (m) => void (book(m).fileName = "a".repeat(513)), "Nome do arquivo do livro é inválido."],
    ["title over 2,000", (m) => void (book(m).title = "a".repeat(2_001)), "Título do livro é inválido."],
    ["author absent", (m) => void delete book(m).author, "Autor do livro é inválido."],
    ["author blank", (m) => void (book(m).author = " "), "Autor do livro é inválido."],
    ["author over 1,000", (m) => void (book(m).author = "a".repeat(1_001)), "Autor do livro é inválido."],
    ["addedAt not a date", (m) => void (book(m).addedAt = "2025-13-45"), "Data de adição do livro contém uma data inválida."],
    ["addedAt a number", (m) => void (book(m).addedAt = 1741520000000), "Data de adição do livro é inválido."],
    ["lastOpenedAt absent", (m) => void delete book(m).lastOpenedAt, "Data de abertura do livro é inválido."],
    ["lastOpenedAt not a date", (m) => void (book(m).lastOpenedAt = "nunca"), "Data de abertura do livro contém uma data inválida."],
  ]);
});

describe("validateBackupManifest: reading positions", () => {
  const locator = (m: ManifestShape) => position(m).locator as Record<string, unknown>;
  refusalTable([
    ["record not an object", (m) => void (m.data.readingPositions[0] = "x" as never), "Uma posição de leitura não possui a estrutura esperada."],
    ["locator absent", (m) => void delete position(m).locator, "Posição de leitura não possui a estrutura esperada."],
    ["locator as JSON text", (m) => void (position(m).locator = JSON.stringify(position(m).locator)), "Posição de leitura não possui a estrutura esperada."],
    ["locator version 2", (m) => void (locator(m).version = 2), "Posição de leitura não contém uma posição compatível."],
    ["locator type other", (m) => void (locator(m).type = "href"), "Posição de leitura não contém uma posição compatível."],
    ["locator value blank", (m) => void (locator(m).value = " "), "Posição de leitura: CFI é inválido."],
    ["locator value over 16,384", (m) => void (locator(m).value = "epubcfi(" + "a".repeat(16_377)), "Posição de leitura: CFI é inválido."],
    ["locator value not a CFI", (m) => void (locator(m).value = "/6/4!/2"), "Posição de leitura: CFI não contém uma posição EPUB válida."],
    ["locator progress 1.5", (m) => void (locator(m).progress = 1.5), "Posição de leitura: progresso é inválido."],
    ["progress as text", (m) => void (position(m).progress = "0.5"), "Progresso de leitura é inválido."],
    ["progress negative", (m) => void (position(m).progress = -0.1), "Progresso de leitura é inválido."],
    ["progress diverges by 1e-7", (m) => void (locator(m).progress = 0.5000001), "O backup contém valores divergentes de progresso."],
    ["bookId not a UUID", (m) => void (position(m).bookId = "livro"), "Livro da posição de leitura é inválido."],
    ["updatedAt not a date", (m) => void (position(m).updatedAt = "x"), "Data da posição de leitura contém uma data inválida."],
  ]);

  it("accepts equal progress and a divergence of at most 2^-52", () => {
    const manifest = manifestValue();
    const nextUp = 0.5 + 2 ** -53;
    (position(manifest).locator as Record<string, unknown>).progress = nextUp;
    expect(validateBackupManifest(manifest).data.readingPositions[0].locator.progress).toBe(nextUp);
  });
});

describe("validateBackupManifest: annotations, bookmarks and settings", () => {
  refusalTable([
    ["annotation not an object", (m) => void (m.data.annotations[0] = 3 as never), "Uma marcação não possui a estrutura esperada."],
    ["sectionIndex -1", (m) => void (annotation(m).sectionIndex = -1), "O backup contém uma seção de marcação inválida."],
    ["sectionIndex 1.5", (m) => void (annotation(m).sectionIndex = 1.5), "O backup contém uma seção de marcação inválida."],
    ["sectionIndex before color", (m) => void ((annotation(m).sectionIndex = 2 ** 53), (annotation(m).color = "red")), "O backup contém uma seção de marcação inválida."],
    ["color red", (m) => void (annotation(m).color = "red"), "O backup contém uma cor de marcação inválida."],
    ["color in upper case", (m) => void (annotation(m).color = "Yellow"), "O backup contém uma cor de marcação inválida."],
    ["annotation id", (m) => void (annotation(m).id = ""), "Identificador da marcação é inválido."],
    ["annotation bookId", (m) => void (annotation(m).bookId = null), "Livro da marcação é inválido."],
    ["annotation cfi not a CFI", (m) => void (annotation(m).cfi = "capítulo 1"), "Posição da marcação não contém uma posição EPUB válida."],
    ["annotation cfi over 16,384", (m) => void (annotation(m).cfi = "epubcfi(" + "1".repeat(16_377)), "Posição da marcação é inválido."],
    ["selectedText blank", (m) => void (annotation(m).selectedText = "\n"), "Texto da marcação é inválido."],
    ["selectedText over 10,000", (m) => void (annotation(m).selectedText = "a".repeat(10_001)), "Texto da marcação é inválido."],
    ["note absent", (m) => void delete annotation(m).note, "Comentário da marcação é inválido."],
    ["note blank", (m) => void (annotation(m).note = ""), "Comentário da marcação é inválido."],
    ["note over 100,000", (m) => void (annotation(m).note = "a".repeat(100_001)), "Comentário da marcação é inválido."],
    ["annotation createdAt", (m) => void (annotation(m).createdAt = "x"), "Data de criação da marcação contém uma data inválida."],
    ["annotation updatedAt", (m) => void (annotation(m).updatedAt = ""), "Data de atualização da marcação é inválido."],
    ["bookmark not an object", (m) => void (m.data.bookmarks[0] = [] as never), "Um marcador não possui a estrutura esperada."],
    ["bookmark id", (m) => void (bookmark(m).id = "1"), "Identificador do marcador é inválido."],
    ["bookmark bookId", (m) => void (bookmark(m).bookId = BOOK_ID + " "), "Livro do marcador é inválido."],
    ["bookmark cfi", (m) => void (bookmark(m).cfi = "EPUBCFI(/6)"), "Posição do marcador não contém uma posição EPUB válida."],
    ["bookmark progress", (m) => void (bookmark(m).progress = 1.0001), "Progresso do marcador é inválido."],
    ["bookmark label over 160", (m) => void (bookmark(m).label = "a".repeat(161)), "Título do marcador é inválido."],
    ["bookmark createdAt", (m) => void (bookmark(m).createdAt = "x"), "Data de criação do marcador contém uma data inválida."],
    ["bookmark updatedAt", (m) => void (bookmark(m).updatedAt = null), "Data de atualização do marcador é inválido."],
    ["setting not an object", (m) => void (m.data.settings[0] = null as never), "Uma configuração não possui a estrutura esperada."],
    ["valueJson blank", (m) => void (setting(m).valueJson = " "), "Valor da configuração é inválido."],
    ["valueJson an opening brace", (m) => void (setting(m).valueJson = "{"), "O backup contém uma configuração inválida."],
    ["valueJson before key", (m) => void ((setting(m).valueJson = "{"), (setting(m).key = "")), "O backup contém uma configuração inválida."],
    ["key over 256", (m) => void (setting(m).key = "k".repeat(257)), "Chave da configuração é inválido."],
    ["setting updatedAt", (m) => void (setting(m).updatedAt = "x"), "Data da configuração contém uma data inválida."],
  ]);

  it.each(["null", "0", '"palavra"', '{"a":[1,2]}'])("accepts the JSON text %s as a setting value", (valueJson) => {
    const manifest = manifestValue();
    setting(manifest).valueJson = valueJson;
    expect(validateBackupManifest(manifest).data.settings[0].valueJson).toBe(valueJson);
  });
});

describe("validateBackupManifest: uniqueness and references", () => {
  const secondBook = (m: ManifestShape, changes: Record<string, unknown> = {}) =>
    void m.data.books.push({ ...bookRecord(OTHER_BOOK_ID, OTHER_HASH), ...changes });
  refusalTable([
    ["the same book twice", (m) => void m.data.books.push(bookRecord()), "O backup contém identificadores de livros duplicados."],
    [
      "ids differing only in case",
      (m) => void m.data.books.push(bookRecord(BOOK_ID.toUpperCase(), OTHER_HASH)),
      "O backup contém caminhos de livros duplicados.",
    ],
    ["hashes differing only in case", (m) => secondBook(m, { fileHash: HASH.toUpperCase() }), "O backup contém hashes de livros duplicados."],
    ["two positions for one book", (m) => void m.data.readingPositions.push(positionRecord()), "O backup contém progressos para o mesmo livro duplicados."],
    [
      "annotation ids",
      (m) => void m.data.annotations.push({ ...annotationRecord(), cfi: "epubcfi(/6/8!/4/2,/1:0,/1:3)" }),
      "O backup contém identificadores de marcações duplicados.",
    ],
    [
      "annotation positions",
      (m) => void m.data.annotations.push(annotationRecord("11111111-2222-4333-8444-555555555555")),
      "O backup contém posições de marcações duplicados.",
    ],
    [
      "annotations at one cfi of two books are distinct; bookmark ids are not",
      (m) => {
        secondBook(m);
        m.data.annotations.push(annotationRecord("11111111-2222-4333-8444-555555555555", OTHER_BOOK_ID));
        m.data.bookmarks.push({ ...bookmarkRecord(), cfi: "epubcfi(/6/10)" });
      },
      "O backup contém identificadores de marcadores duplicados.",
    ],
    [
      "bookmark positions",
      (m) => void m.data.bookmarks.push(bookmarkRecord("11111111-2222-4333-8444-555555555555")),
      "O backup contém posições de marcadores duplicados.",
    ],
    ["setting keys", (m) => void m.data.settings.push(settingRecord()), "O backup contém chaves de configurações duplicados."],
    ["a position of a missing book", (m) => void (position(m).bookId = OTHER_BOOK_ID), ORPHAN],
    ["an annotation of a missing book", (m) => void (annotation(m).bookId = OTHER_BOOK_ID), ORPHAN],
    ["a bookmark of a book id in other case", (m) => void (bookmark(m).bookId = BOOK_ID.toUpperCase()), ORPHAN],
    [
      "a bookmark of a missing book fails only after every uniqueness check",
      (m) => void ((bookmark(m).bookId = OTHER_BOOK_ID), m.data.settings.push(settingRecord())),
      "O backup contém chaves de configurações duplicados.",
    ],
  ]);
});

describe("validateBackupManifest: the validated document", () => {
  it("accepts an empty library and still carries the preferences", () => {
    const manifest = manifestValue();
    manifest.data = { books: [], readingPositions: [], annotations: [], bookmarks: [], settings: [] };
    expect(validateBackupManifest(manifest)).toEqual({
      format: "lumenpage-backup",
      version: 1,
      createdAt: TIME,
      preferences: STORED_PREFERENCES.sample,
      data: { books: [], readingPositions: [], annotations: [], bookmarks: [], settings: [] },
    });
  });

  it("normalises separators, hash case and preferences, and keeps the cover path's case", () => {
    const manifest = manifestValue();
    const upperCover = `LIBRARY\\COVERS\\${BOOK_ID.toUpperCase()}.JPEG`;
    Object.assign(book(manifest), {
      storedPath: `library\\${BOOK_ID}.epub`,
      coverPath: upperCover,
      fileHash: HASH.toUpperCase(),
    });
    manifest.preferences = { appTheme: "Dark", fontScale: 125, extra: true };
    const result = validateBackupManifest(manifest);
    expect(result.data.books[0]).toMatchObject({
      storedPath: `library/${BOOK_ID}.epub`,
      coverPath: `LIBRARY/COVERS/${BOOK_ID.toUpperCase()}.JPEG`,
      fileHash: HASH,
    });
    expect(result.preferences).toEqual({ ...DEFAULT_PREFERENCES, fontScale: 130 });
  });

  it.each([
    ["missing", undefined],
    ["null", null],
    ["an array", []],
  ])("gives default preferences when they are %s", (_name, preferences) => {
    const manifest = manifestValue();
    manifest.preferences = preferences;
    expect(validateBackupManifest(manifest).preferences).toEqual(DEFAULT_PREFERENCES);
  });

  it("accepts the largest sizes and indexes and a null cover, author and note", () => {
    const manifest = manifestValue();
    Object.assign(book(manifest), { fileSize: 2 ** 53 - 1, coverPath: null, author: null, lastOpenedAt: TIME });
    Object.assign(annotation(manifest), { sectionIndex: 2 ** 53 - 1, note: "n".repeat(100_000) });
    const result = validateBackupManifest(manifest);
    expect(result.data.books[0]).toMatchObject({ fileSize: 2 ** 53 - 1, coverPath: null, author: null, lastOpenedAt: TIME });
    expect(result.data.annotations[0].sectionIndex).toBe(2 ** 53 - 1);
  });

  it("drops unknown keys at every level and builds fresh records", () => {
    const manifest = manifestValue();
    manifest.extra = 1;
    manifest.data.extra = [];
    for (const list of Object.values(manifest.data) as Record<string, unknown>[][]) {
      for (const record of list) record.unknownKey = "x";
    }
    (position(manifest).locator as Record<string, unknown>).cfiExtra = true;
    const result = validateBackupManifest(manifest);

    const clean = manifestValue();
    expect(result).toEqual(validateBackupManifest(clean));
    expect(JSON.stringify(result)).not.toMatch(/unknownKey|extra|cfiExtra/);
    expect(result.data.books[0]).not.toBe(manifest.data.books[0]);
    expect(result.data.readingPositions[0].locator).not.toBe(position(manifest).locator);
  });

  it("keeps the records in the order given", () => {
    const manifest = manifestValue();
    manifest.data.books.unshift(bookRecord(OTHER_BOOK_ID, OTHER_HASH));
    manifest.data.bookmarks.push(bookmarkRecord("11111111-2222-4333-8444-555555555555", BOOK_ID, "epubcfi(/6/2)"));
    const result = validateBackupManifest(manifest);
    expect(result.data.books.map((b) => b.id)).toEqual([OTHER_BOOK_ID, BOOK_ID]);
    expect(result.data.bookmarks.map((b) => b.cfi)).toEqual([CFI, "epubcfi(/6/2)"]);
  });

  it("changes nothing in the value it checks", () => {
    const manifest = manifestValue();
    book(manifest).fileHash = HASH.toUpperCase();
    const before = structuredClone(manifest);
    validateBackupManifest(manifest);
    expect(manifest).toEqual(before);
  });
});

describe("validateBackupManifest: a backup of an earlier version", () => {
  it("restores it whole, each field it lacks as its description's default", () => {
    const frozen = JSON.parse(FROZEN_MANIFEST_TEXT);
    const validated = validateBackupManifest(JSON.parse(FROZEN_MANIFEST_TEXT));
    const described: Record<string, StoredRecord<any>> = {
      books: BOOK_RECORD,
      readingPositions: READING_POSITION_RECORD,
      annotations: ANNOTATION_RECORD,
      bookmarks: BOOKMARK_RECORD,
      settings: SETTING_RECORD,
    };
    for (const [table, record] of Object.entries(described)) {
      const expected = frozen.data[table].map((row: Record<string, unknown>) =>
        Object.fromEntries(fieldsOf(record).map((field) => [field, Object.hasOwn(row, field) ? row[field] : record.fields[field].default])),
      );
      expect(validated.data[table as keyof typeof validated.data], table).toEqual(expected);
    }
    expect(validated.preferences).toEqual({ ...DEFAULT_PREFERENCES, ...frozen.preferences });
    expect(validated.createdAt).toBe(frozen.createdAt);
  });
});
