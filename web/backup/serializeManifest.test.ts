import { describe, expect, it } from "vitest";
import { manifestValue } from "../test-support/manifestFixtures";
import { serializeBackupManifest } from "./serializeManifest";
import { validateBackupManifest } from "./validateBackupManifest";

describe("serializeBackupManifest", () => {
  it("writes compact JSON, keys in the documented order whatever the input order, byte for byte as it always has", () => {
    // Written out in full rather than taken from the fixtures: this text is what the host stores
    // and compares, so no change elsewhere may move one byte of it.
    const id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const other = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    const input = {
      extra: 1,
      data: {
        settings: [{ updatedAt: "2025-03-09T12:00:03.000Z", valueJson: '{"a":[1,"é"]}', key: "library.sort", x: 0 }],
        bookmarks: [
          {
            updatedAt: "2025-03-09T12:00:02.500Z",
            createdAt: "2025-03-09T12:00:02.000Z",
            label: "Capítulo I — “Do título”",
            progress: 0.125,
            cfi: "epubcfi(/6/4!/4/2/1:0)",
            bookId: id,
            id: "5d1c0a8e-2b3f-4a6c-9d7e-8f0a1b2c3d4e",
            extra: true,
          },
        ],
        annotations: [
          {
            updatedAt: "2025-03-09T12:00:01.500Z",
            createdAt: "2025-03-09T12:00:01.000Z",
            note: "Uma nota\ncom duas linhas",
            color: "pink",
            selectedText: "Uma noite destas, vindo da cidade",
            sectionIndex: 2,
            cfi: "epubcfi(/6/4!/4/2,/1:0,/1:12)",
            bookId: id,
            id: "9b2d4c1e-3f5a-4e6b-8c7d-1a2b3c4d5e6f",
          },
          {
            note: null,
            updatedAt: "2025-03-09T12:00:00.000Z",
            createdAt: "2025-03-09T12:00:00.000Z",
            color: "yellow",
            selectedText: "a",
            sectionIndex: 0,
            cfi: "epubcfi(/6/2!/4/2,/1:0,/1:1)",
            bookId: other,
            id: "1b2d4c1e-3f5a-4e6b-8c7d-1a2b3c4d5e6f",
          },
        ],
        readingPositions: [
          {
            updatedAt: "2025-03-09T12:00:00.000Z",
            progress: 0.5,
            locator: { extra: "x", progress: 0.5, value: "epubcfi(/6/4!/4/2/1:0)", type: "epub-cfi", version: 1 },
            bookId: id,
          },
        ],
        books: [
          {
            lastOpenedAt: "2025-03-09T12:00:00.000Z",
            addedAt: "2025-03-01T08:00:00.000Z",
            isFavorite: true,
            coverPath: `library\\covers\\${id}.jpg`,
            author: "Machado de Assis",
            title: "Dom Casmurro",
            fileSize: 1234,
            fileHash: "A".repeat(64),
            storedPath: `library/${id}.epub`,
            fileName: "Dom Casmurro.epub",
            id,
          },
          {
            id: other,
            fileName: "b.epub",
            storedPath: `library/${other}.epub`,
            fileHash: "b".repeat(64),
            fileSize: 1,
            title: "B",
            author: null,
            coverPath: null,
            isFavorite: false,
            addedAt: "2025-03-02T08:00:00.000Z",
            lastOpenedAt: null,
          },
        ],
      },
      preferences: { extra: 1, pageTheme: "white", fontScale: 90, fontFamily: "clean", layout: "scrolled", appTheme: "dark" },
      createdAt: "2025-03-09T12:34:56.789Z",
      version: 1,
      format: "lumenpage-backup",
    };
    expect(serializeBackupManifest(validateBackupManifest(input))).toBe(PINNED);
  });

  it("round-trips through the validator unchanged", () => {
    const text = serializeBackupManifest(validateBackupManifest(manifestValue()));
    expect(serializeBackupManifest(validateBackupManifest(JSON.parse(text)))).toBe(text);
  });
});

// The manifest text of the library above, as every earlier version wrote it.
const PINNED =
  '{"format":"lumenpage-backup","version":1,"createdAt":"2025-03-09T12:34:56.789Z",' +
  '"preferences":{"appTheme":"dark","layout":"scrolled","fontFamily":"clean","fontScale":90,' +
  '"pageTheme":"white"},"data":{"books":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e",' +
  '"fileName":"Dom Casmurro.epub","storedPath":"library/0f8fad5b-d9cb-469f-a165-70867728950e.epub",' +
  '"fileHash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","fileSize":1234,' +
  '"title":"Dom Casmurro","author":"Machado de Assis",' +
  '"coverPath":"library/covers/0f8fad5b-d9cb-469f-a165-70867728950e.jpg","isFavorite":true,' +
  '"addedAt":"2025-03-01T08:00:00.000Z","lastOpenedAt":"2025-03-09T12:00:00.000Z"},' +
  '{"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","fileName":"b.epub",' +
  '"storedPath":"library/7c9e6679-7425-40de-944b-e07fc1f90ae7.epub",' +
  '"fileHash":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","fileSize":1,"title":"B",' +
  '"author":null,"coverPath":null,"isFavorite":false,"addedAt":"2025-03-02T08:00:00.000Z",' +
  '"lastOpenedAt":null}],' +
  '"readingPositions":[{"bookId":"0f8fad5b-d9cb-469f-a165-70867728950e","locator":{"version":1,' +
  '"type":"epub-cfi","value":"epubcfi(/6/4!/4/2/1:0)","progress":0.5},"progress":0.5,' +
  '"updatedAt":"2025-03-09T12:00:00.000Z"}],' +
  '"annotations":[{"id":"9b2d4c1e-3f5a-4e6b-8c7d-1a2b3c4d5e6f",' +
  '"bookId":"0f8fad5b-d9cb-469f-a165-70867728950e","cfi":"epubcfi(/6/4!/4/2,/1:0,/1:12)","sectionIndex":2,' +
  '"selectedText":"Uma noite destas, vindo da cidade","color":"pink","note":"Uma nota\\ncom duas linhas",' +
  '"createdAt":"2025-03-09T12:00:01.000Z","updatedAt":"2025-03-09T12:00:01.500Z"},' +
  '{"id":"1b2d4c1e-3f5a-4e6b-8c7d-1a2b3c4d5e6f","bookId":"7c9e6679-7425-40de-944b-e07fc1f90ae7",' +
  '"cfi":"epubcfi(/6/2!/4/2,/1:0,/1:1)","sectionIndex":0,"selectedText":"a","color":"yellow","note":null,' +
  '"createdAt":"2025-03-09T12:00:00.000Z","updatedAt":"2025-03-09T12:00:00.000Z"}],' +
  '"bookmarks":[{"id":"5d1c0a8e-2b3f-4a6c-9d7e-8f0a1b2c3d4e",' +
  '"bookId":"0f8fad5b-d9cb-469f-a165-70867728950e","cfi":"epubcfi(/6/4!/4/2/1:0)","progress":0.125,' +
  '"label":"Capítulo I — “Do título”","createdAt":"2025-03-09T12:00:02.000Z",' +
  '"updatedAt":"2025-03-09T12:00:02.500Z"}],' +
  '"settings":[{"key":"library.sort","valueJson":"{\\"a\\":[1,\\"é\\"]}",' +
  '"updatedAt":"2025-03-09T12:00:03.000Z"}]}}';
