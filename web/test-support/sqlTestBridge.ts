// A stand-in for the desktop host in page tests: answers the bridge's requests in-process.
//
//   const bridge = createSqlTestBridge();   // fresh :memory: reader.db, all migrations applied
//   bridge.install();                       // invokeCommand now reaches this bridge
//   ... run page code: plugin:sql|load/select/execute run real SQL on bridge.db ...
//   bridge.close();                         // puts the real transport back, closes the database
//
// `bridge.handle(name, fn)` answers any other command (or replaces a built-in one): `fn` gets the
// parsed JSON arguments, or {bytes, path, options} for a raw body; it returns the answer (a
// Uint8Array goes back raw) or throws the error text. Any command without a handler is refused
// with "Command <name> not found", so an unexpected call fails the test. `bridge.calls` lists
// every request in order as {name, args}.
import Database from "better-sqlite3";
import { setCommandTransport } from "../platform/invoke";
import { readMigrations, type Migration } from "./migrations";

export type TestCommandHandler = (args: Record<string, unknown>) => unknown;

export interface SentCommand {
  name: string;
  args: Record<string, unknown>;
}

export interface SqlTestBridgeOptions {
  /** Database file; default ":memory:". */
  filename?: string;
  /** Apply migrations up to this version only; default all four. */
  migrateTo?: number;
}

export interface SqlTestBridge {
  readonly db: Database.Database;
  readonly calls: SentCommand[];
  install(): void;
  close(): void;
  handle(name: string, handler: TestCommandHandler): void;
}

const COMMAND_BASE_URL = "ipc://localhost/";

export function createSqlTestBridge(options: SqlTestBridgeOptions = {}): SqlTestBridge {
  const db = new Database(options.filename ?? ":memory:");
  db.pragma("foreign_keys = ON");
  applyMigrations(db, readMigrations().filter((migration) => migration.version <= (options.migrateTo ?? Infinity)));

  const loaded = new Set<string>();
  const calls: SentCommand[] = [];
  const handlers = new Map<string, TestCommandHandler>();

  const databaseNamed = (args: Record<string, unknown>): Database.Database => {
    const name = String(args.db);
    if (!loaded.has(name)) throw `database ${name} not loaded`;
    return db;
  };

  handlers.set("plugin:sql|load", (args) => {
    if (typeof args.db !== "string") throw "invalid args `db` for command `load`";
    loaded.add(args.db);
    return args.db;
  });
  handlers.set("plugin:sql|select", (args) => {
    const statement = databaseNamed(args).prepare(queryOf(args));
    const values = bindings(args.values);
    if (!statement.reader) {
      statement.run(values);
      return [];
    }
    return statement.all(values);
  });
  handlers.set("plugin:sql|execute", (args) => {
    const result = databaseNamed(args).prepare(queryOf(args)).run(bindings(args.values));
    return [result.changes, Number(result.lastInsertRowid)];
  });

  const transport = async (url: string, init: RequestInit): Promise<Response> => {
    const name = decodeURIComponent(url.slice(COMMAND_BASE_URL.length));
    const args = readArguments(init);
    calls.push({ name, args });
    const handler = handlers.get(name);
    try {
      if (!handler) throw `Command ${name} not found`;
      return answer(await handler(args));
    } catch (error) {
      return failure(error);
    }
  };

  return {
    db,
    calls,
    install: () => setCommandTransport(transport),
    close: () => {
      setCommandTransport(null);
      db.close();
    },
    handle: (name, handler) => void handlers.set(name, handler),
  };
}

function applyMigrations(db: Database.Database, migrations: Migration[]): void {
  for (const migration of migrations) db.transaction(() => db.exec(migration.sql))();
}

function queryOf(args: Record<string, unknown>): string {
  if (typeof args.query !== "string") throw "invalid args `query`";
  return args.query;
}

// `$1`..`$n` are SQLite named parameters "1".."n": bind by name, never by editing the SQL.
function bindings(values: unknown): Record<string, unknown> {
  if (values === undefined) return {};
  if (!Array.isArray(values)) throw "invalid args `values`";
  const bound: Record<string, unknown> = {};
  values.forEach((value, index) => {
    bound[String(index + 1)] = bindable(value);
  });
  return bound;
}

// As the host binds JSON values: whole numbers as integers, booleans as 0/1, arrays and objects as
// their JSON text.
function bindable(value: unknown): unknown {
  if (value === null || typeof value === "string") return value;
  if (typeof value === "number") return Number.isSafeInteger(value) ? BigInt(value) : value;
  if (typeof value === "boolean") return value ? 1n : 0n;
  return JSON.stringify(value);
}

function readArguments(init: RequestInit): Record<string, unknown> {
  const headers = new Headers(init.headers);
  if (init.body instanceof Uint8Array) {
    return {
      bytes: init.body,
      path: decodeURIComponent(headers.get("Lumenpage-Path") ?? ""),
      options: JSON.parse(decodeURIComponent(headers.get("Lumenpage-Options") ?? "%7B%7D")),
    };
  }
  return JSON.parse(String(init.body ?? "{}"));
}

function answer(value: unknown): Response {
  if (value instanceof Uint8Array) {
    return new Response(value as BodyInit, { headers: { "Content-Type": "application/octet-stream" } });
  }
  return new Response(JSON.stringify(value ?? null), { headers: { "Content-Type": "application/json" } });
}

function failure(error: unknown): Response {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  return new Response(JSON.stringify(text), { status: 400, headers: { "Content-Type": "application/json" } });
}
