// replaceData of a manifest with 10,000 books and 100,000 highlights: time and requests.
// The page's side over the SQL test bridge (better-sqlite3 on a file in a temporary folder):
// what it measures is the page's per-request work plus SQLite's, not the host's bridge.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, it } from "vitest";
import { BackupRepository } from "../web/backup/backupRepository";
import { validateBackupManifest } from "../web/backup/validateBackupManifest";
import { ANNOTATION_RECORD, BOOK_RECORD, sampleOf } from "../web/shared/storedRecords";
import { createSqlTestBridge } from "../web/test-support/sqlTestBridge";

const BOOKS = 10_000;
const HIGHLIGHTS_PER_BOOK = 10;
const TIME = "2025-03-09T12:00:00.000Z";

const hex = (n: number, width: number) => n.toString(16).padStart(width, "0");
const bookId = (i: number) => `${hex(i, 8)}-0000-4000-8000-000000000000`;

function largeManifest() {
  const books = [];
  const annotations = [];
  for (let i = 0; i < BOOKS; i++) {
    const id = bookId(i);
    books.push({
      ...sampleOf(BOOK_RECORD),
      id,
      fileName: `Livro ${i}.epub`,
      storedPath: `library/${id}.epub`,
      fileHash: hex(i, 64),
      fileSize: 100_000 + i,
      title: `Livro ${i}`,
      author: "Autora",
      coverPath: `library/covers/${id}.jpg`,
      isFavorite: i % 7 === 0,
    });
    for (let j = 0; j < HIGHLIGHTS_PER_BOOK; j++) {
      annotations.push({
        ...sampleOf(ANNOTATION_RECORD),
        id: `${hex(i, 8)}-${hex(j, 4)}-4000-8000-000000000001`,
        bookId: id,
        cfi: `epubcfi(/6/${2 * (j + 1)}!/4/2,/1:0,/1:40)`,
        sectionIndex: j,
        selectedText: "Um trecho destacado do livro, de tamanho comum.",
        note: j % 3 === 0 ? "Uma nota curta." : null,
      });
    }
  }
  return validateBackupManifest({
    format: "lumenpage-backup",
    version: 1,
    createdAt: TIME,
    preferences: {},
    data: { books, readingPositions: [], annotations, bookmarks: [], settings: [] },
  });
}

it("replaceData: 10,000 books and 100,000 highlights", async () => {
  const folder = mkdtempSync(join(tmpdir(), "lumenpage-bench-"));
  const bridge = createSqlTestBridge({ filename: join(folder, "reader.db") });
  bridge.install();
  try {
    const { data } = largeManifest();
    const rows = data.books.length + data.annotations.length;
    const repository = new BackupRepository();
    await repository.getDatabase();

    for (const label of ["into an empty database", "over the same rows"]) {
      bridge.calls.length = 0;
      const started = performance.now();
      await repository.replaceData(data);
      const elapsed = performance.now() - started;
      const requests = bridge.calls.length;
      expect(requests).toBe(rows + 7);
      console.log(
        `replaceData ${label}: ${rows} rows, ${requests} requests, ${(elapsed / 1000).toFixed(2)} s, ` +
          `${((elapsed * 1000) / requests).toFixed(1)} µs per request`,
      );
    }
    expect(bridge.db.prepare("SELECT COUNT(*) FROM annotations").pluck().get()).toBe(BOOKS * HIGHLIGHTS_PER_BOOK);
  } finally {
    bridge.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
