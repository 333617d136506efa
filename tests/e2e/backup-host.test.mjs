// A library of two fixture books with covers goes through the backup commands in the real
// window: written, inspected, and restored into a fresh home with every file byte-identical.
import { test } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { FIXTURES as fixtures, startApp } from "./harness.mjs";
import { PREFERENCES, sampleRecord } from "../fixtures/stored-records.mjs";

const BOOKS = [
  { id: "3f2b8c1e-7a4d-4e9b-b1c2-5d6e7f8a9b0c", file: "garden-stories.epub", cover: "png" },
  { id: "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d", file: "salt-marsh-songs.epub", cover: "jpg" },
];
const COVERS = {
  png: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1],
  jpg: [0xff, 0xd8, 0xff, 0xe0, 0, 16, 74, 70, 73, 70, 0, 1, 1, 0, 0, 1],
};

const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// Every file below `folder`, relative path to bytes.
function filesBelow(folder) {
  const files = {};
  for (const entry of fs.readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const full = path.join(entry.parentPath ?? entry.path, entry.name);
    files[path.relative(folder, full)] = fs.readFileSync(full);
  }
  return files;
}

// The manifest as the page sends it: compact, keys in the page's order (the sample records').
function manifestFor(dataDir) {
  const books = BOOKS.map(({ id, file, cover }) => {
    const bytes = fs.readFileSync(path.join(dataDir, "library", `${id}.epub`));
    return sampleRecord("books", {
      id,
      fileName: file,
      storedPath: `library/${id}.epub`,
      fileHash: sha256(bytes),
      fileSize: bytes.length,
      title: file,
      coverPath: `library/covers/${id}.${cover}`,
    });
  });
  return JSON.stringify({
    format: "lumenpage-backup",
    version: 1,
    createdAt: "2025-03-09T10:00:00.000Z",
    preferences: PREFERENCES.defaults,
    data: { books, readingPositions: [], annotations: [], bookmarks: [], settings: [] },
  });
}

test("a backup written, inspected and restored into a fresh home holds the same library files", async (t) => {
  const backups = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-backups-"));
  t.after(() => fs.rmSync(backups, { recursive: true, force: true }));
  const destination = path.join(backups, "biblioteca.lumenpage-backup");

  // The backup commands take only paths picked in the dialog of their action.
  const first = await startApp({ dialogAnswers: [destination] });
  let library;
  let manifest;
  try {
    await first.waitForPage();
    fs.mkdirSync(path.join(first.dataDir, "library"), { recursive: true });
    for (const { id, file, cover } of BOOKS) {
      fs.copyFileSync(path.join(fixtures, file), path.join(first.dataDir, "library", `${id}.epub`));
      const stored = await first.invoke("write_library_cover", { bookId: id, extension: cover, bytes: COVERS[cover] });
      assert.deepEqual(stored, { ok: true, value: `library/covers/${id}.${cover}` });
    }
    library = filesBelow(path.join(first.dataDir, "library"));
    assert.equal(Object.keys(library).length, 4);
    manifest = manifestFor(first.dataDir);

    assert.deepEqual(await first.invoke("plugin:dialog|save", { options: {} }), { ok: true, value: destination });
    const created = await first.invoke("create_local_backup", { destinationPath: destination, manifestJson: manifest });
    assert.deepEqual(created, { ok: true, value: null });
    assert.deepEqual(fs.readdirSync(backups), ["biblioteca.lumenpage-backup"]);

    const refused = await first.invoke("inspect_local_backup", { sourcePath: path.join(backups, "biblioteca.zip") });
    assert.deepEqual(refused, { ok: false, status: refused.status, error: "Selecione um arquivo .lumenpage-backup." });
  } finally {
    await first.quit();
  }

  const second = await startApp({ dialogAnswers: [destination] });
  t.after(() => second.quit());
  await second.waitForPage();
  // A file picked in the previous run is not taken again until it is picked again.
  const unpicked = await second.invoke("inspect_local_backup", { sourcePath: destination });
  assert.equal(unpicked.error, "Selecione um arquivo .lumenpage-backup.");
  assert.deepEqual(await second.invoke("plugin:dialog|open", { options: {} }), { ok: true, value: destination });
  const inspected = await second.invoke("inspect_local_backup", { sourcePath: destination });
  assert.deepEqual(inspected, { ok: true, value: manifest });

  const changed = await second.invoke("restore_local_backup_files", {
    sourcePath: destination,
    expectedManifestJson: manifest + " ",
  });
  assert.equal(changed.error, "O arquivo de backup mudou durante a restauração.");
  assert.equal(fs.existsSync(path.join(second.dataDir, "library")), false);

  const restored = await second.invoke("restore_local_backup_files", {
    sourcePath: destination,
    expectedManifestJson: inspected.value,
  });
  // staged and verified only: the library changes once the rows are committed with the record
  assert.equal(restored.ok, true);
  assert.match(restored.value, /^\.library-restore-\d+-\d+-\d+$/);
  assert.equal(fs.existsSync(path.join(second.dataDir, "library")), false);
  assert.deepEqual(filesBelow(path.join(second.dataDir, restored.value)), library);
  const db = (await second.invoke("plugin:sql|load", { db: "sqlite:reader.db" })).value;
  const recorded = await second.invoke("plugin:sql|execute", {
    db,
    query: "INSERT INTO _lumenpage_restore_journal (id, staging) VALUES (1, $1)",
    values: [restored.value],
  });
  assert.equal(recorded.ok, true, JSON.stringify(recorded));
  assert.deepEqual(await second.invoke("complete_local_backup_restore", {}), { ok: true, value: null });
  assert.deepEqual(filesBelow(path.join(second.dataDir, "library")), library);
  const record = await second.invoke("plugin:sql|select", { db, query: "SELECT * FROM _lumenpage_restore_journal", values: [] });
  assert.deepEqual(record, { ok: true, value: [] });
  const leftovers = fs.readdirSync(second.dataDir).filter((name) => name.startsWith(".library-"));
  assert.deepEqual(leftovers, []);
});
