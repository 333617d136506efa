// The schema migrations of reader.db, read from the files that the host compiles in, so page tests
// run on exactly the schema the program creates.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export interface Migration {
  version: number;
  description: string;
  sql: string;
}

// A path, not a URL: under jsdom the global URL is not the one node:fs accepts.
const MIGRATIONS_FOLDER = join(dirname(fileURLToPath(import.meta.url)), "../../src/migrations");
const MIGRATION_FILE = /^(\d{4})_([a-z0-9_]+)\.sql$/;

/** Every migration in version order. */
export function readMigrations(): Migration[] {
  return readdirSync(MIGRATIONS_FOLDER)
    .map((name) => MIGRATION_FILE.exec(name))
    .filter((match) => match !== null)
    .map((match) => ({
      version: Number(match[1]),
      description: match[2],
      sql: readFileSync(join(MIGRATIONS_FOLDER, match[0]), "utf8"),
    }))
    .sort((a, b) => a.version - b.version);
}
