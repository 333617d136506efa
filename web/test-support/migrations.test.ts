// @vitest-environment node
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { readMigrations } from "./migrations";
import { invokeCommand } from "../platform/invoke";
import { createSqlTestBridge } from "./sqlTestBridge";

const REPOSITORY = join(dirname(fileURLToPath(import.meta.url)), "../..");

describe("test bridge schema", () => {
  it("reads the host's released migration texts, byte for byte", () => {
    // the one pin of the released texts, which the host's tests check too
    const released = readFileSync(join(REPOSITORY, "tests/fixtures/released-migrations.sha256"), "utf8")
      .trim()
      .split("\n")
      .map((line) => {
        const [hash, file] = line.split(/\s+/);
        return [Number(file.slice(0, 4)), file.slice(5, -".sql".length), hash];
      });
    expect(released.length).toBeGreaterThan(0);
    expect(
      readMigrations().map(({ version, description, sql }) => [
        version,
        description,
        createHash("sha256").update(sql, "utf8").digest("hex"),
      ]),
    ).toEqual(released);
  });

  it("creates the schema's tables and indexes, with foreign keys on", () => {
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

describe("test bridge arguments", () => {
  const nested = (levels: number): unknown => (levels === 0 ? 1 : [nested(levels - 1)]);
  it.each([
    ["a lone surrogate", "plugin:sql|select", ["a\ud83d"], "invalid args `db` for command `select`: the arguments are not valid JSON"],
    [
      "129 levels of nesting",
      "plugin:sql|execute",
      [nested(127)],
      "invalid args `db` for command `execute`: the arguments nest arrays and objects deeper than 128 levels",
    ],
    ["128 levels of nesting", "plugin:sql|select", [nested(126)], null],
    ["a whole pair", "plugin:sql|select", ["a😀"], null],
  ])("as the host, refuses %s or reads it", async (_name, command, values, refusal) => {
    const bridge = createSqlTestBridge();
    bridge.install();
    try {
      await invokeCommand("plugin:sql|load", { db: "sqlite:reader.db" });
      const call = invokeCommand(command, { db: "sqlite:reader.db", query: "SELECT 1 AS one", values });
      if (refusal === null) await expect(call).resolves.toBeDefined();
      else await expect(call).rejects.toBe(refusal);
    } finally {
      bridge.close();
    }
  });
});
