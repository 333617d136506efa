import { describe, expect, it } from "vitest";
import { BOOK_ID, HASH, TIME, manifestValue } from "../test-support/manifestFixtures";
import { serializeBackupManifest } from "./serializeManifest";
import { validateBackupManifest } from "./validateBackupManifest";

describe("serializeBackupManifest", () => {
  it("writes compact JSON with the keys in the documented order, whatever the input order", () => {
    const manifest = manifestValue();
    const shuffled = {
      data: {
        settings: [],
        bookmarks: [],
        annotations: [],
        readingPositions: [
          {
            updatedAt: TIME,
            progress: 0.5,
            locator: { progress: 0.5, value: "epubcfi(/6/2)", type: "epub-cfi", version: 1 },
            bookId: BOOK_ID,
          },
        ],
        books: [Object.fromEntries(Object.entries(manifest.data.books[0]).reverse())],
      },
      preferences: { pageTheme: "white", fontScale: 90, fontFamily: "clean", layout: "scrolled", appTheme: "dark" },
      createdAt: TIME,
      version: 1,
      format: "lumenpage-backup",
    };
    shuffled.data.books[0].title = "Memórias Póstumas — “Brás Cubas”";

    expect(serializeBackupManifest(validateBackupManifest(shuffled))).toBe(
      `{"format":"lumenpage-backup","version":1,"createdAt":"${TIME}",` +
        `"preferences":{"appTheme":"dark","layout":"scrolled","fontFamily":"clean","fontScale":90,"pageTheme":"white"},` +
        `"data":{"books":[{"id":"${BOOK_ID}","fileName":"Dom Casmurro.epub","storedPath":"library/${BOOK_ID}.epub",` +
        `"fileHash":"${HASH}","fileSize":1234,"title":"Memórias Póstumas — “Brás Cubas”","author":"Machado de Assis",` +
        `"coverPath":"library/covers/${BOOK_ID}.jpg","isFavorite":true,"addedAt":"${TIME}","lastOpenedAt":null}],` +
        `"readingPositions":[{"bookId":"${BOOK_ID}","locator":{"version":1,"type":"epub-cfi","value":"epubcfi(/6/2)","progress":0.5},` +
        `"progress":0.5,"updatedAt":"${TIME}"}],"annotations":[],"bookmarks":[],"settings":[]}}`,
    );
  });

  it("round-trips through the validator unchanged", () => {
    const text = serializeBackupManifest(validateBackupManifest(manifestValue()));
    expect(serializeBackupManifest(validateBackupManifest(JSON.parse(text)))).toBe(text);
  });
});
