// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readMigrations } from "./migrations";
import { createSqlTestBridge } from "./sqlTestBridge";

describe("test bridge schema", () => {
  it("reads the host's four migration texts", () => {
    expect(
      readMigrations().map(({ version, description, sql }) => [version, description, Buffer.byteLength(sql)]),
    ).toEqual([
      [1, "create_initial_persistence_schema", 875],
      [2, "create_local_annotations", 582],
      [3, "add_local_library_favorites", 222],
      [4, "create_local_reading_bookmarks", 476],
    ]);
  });

  it("creates the five tables and four indexes with foreign keys on", () => {
    const bridge = createSqlTestBridge();
    const names = bridge.db
      .prepare("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name")
      .all();
    expect(names).toEqual([
      { type: "index", name: "annotations_book_section_idx" },
      { type: "index", name: "bookmarks_book_progress_idx" },
      { type: "index", name: "books_favorite_idx" },
      { type: "index", name: "books_last_opened_idx" },
      { type: "table", name: "annotations" },
      { type: "table", name: "bookmarks" },
      { type: "table", name: "books" },
      { type: "table", name: "reading_positions" },
      { type: "table", name: "settings" },
    ]);
    expect(bridge.db.pragma("foreign_keys", { simple: true })).toBe(1);
    bridge.close();
  });
});
