// A stand-in for the desktop host in page tests: answers the bridge's requests in-process.
//
//   const bridge = createSqlTestBridge();   // fresh :memory: reader.db, all migrations applied
//   bridge.install();                       // invokeCommand now reaches this bridge
//   ... run page code: plugin:sql|load/select/execute run real SQL on bridge.db ...
//   bridge.close();                         // puts the real transport back, closes the database
//
// `bridge.handle(name, fn)` answers any other command (or replaces a built-in one): `fn` gets the
// parsed JSON arguments, or {bytes, path, options} for a raw body; it returns the answer (a
// Uint8Array goes back raw) or throws the error text. A command without a handler is answered
// "Command <name> not found", as the host answers it, and fails the test when the bridge closes,
// so that a caller that catches the refusal cannot hide it. `bridge.calls` lists every request in
// order as {name, args}. Arguments that the host would refuse are refused with the host's text
// before any handler: a JSON body that its strict reader refuses (a lone surrogate, nesting deeper
// than 128 levels), and for the host's own commands what their description
// (config/host-commands.json) does not admit: a missing key, a value of another kind.
import Database from "better-sqlite3";
import { findHostCommand, type HostCommand } from "../platform/hostCommands";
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
  /** Apply migrations up to this version only; default every one. */
  migrateTo?: number;
}

export interface SqlTestBridge {
  readonly db: Database.Database;
  readonly calls: SentCommand[];
  install(): void;
  /** Puts the real transport back and closes the database; throws when a command went unhandled. */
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
  const unhandled: string[] = [];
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
      if (!(init.body instanceof Uint8Array)) refuseAsTheHost(name, args);
      if (!handler) {
        unhandled.push(name);
        throw `Command ${name} not found`;
      }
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
      if (unhandled.length > 0) throw new Error(`Nothing handles the commands sent: ${[...new Set(unhandled)].join(", ")}`);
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

const HOST_MAX_DEPTH = 128;
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

// The key each service command reads first, which the host names in a refusal of the whole body.
function firstServiceKey(name: string): string {
  const [service, command] = name.split("|");
  if (service === "plugin:sql") return "db";
  if (service === "plugin:fs") return "path";
  return command === "message" ? "message" : "options";
}

/** Throws the host's own refusal of arguments that it does not take. */
function refuseAsTheHost(name: string, args: Record<string, unknown>): void {
  const hostCommand = findHostCommand(name);
  if (hostCommand) return refuseAsTheDispatch(hostCommand, args);
  if (!name.startsWith("plugin:")) return;
  const command = name.slice(name.indexOf("|") + 1);
  const key = firstServiceKey(name);
  const refuse = (reason: string) => {
    throw `invalid args \`${key}\` for command \`${command}\`: ${reason}`;
  };
  // The services read the whole body at once.
  if (depthOf(args) > HOST_MAX_DEPTH) refuse(`the arguments nest arrays and objects deeper than ${HOST_MAX_DEPTH} levels`);
  if (holdsLoneSurrogate(args)) refuse("the arguments are not valid JSON");
}

// The host's commands check the body's shape once and then take their described arguments in
// order, decoding a value only when they read it; a command without arguments reads nothing.
function refuseAsTheDispatch({ name, arguments: taken }: HostCommand, args: Record<string, unknown>): void {
  const refuse = (key: string, reason: string) => {
    throw `invalid args \`${key}\` for command \`${name}\`: ${reason}`;
  };
  if (taken.length === 0) return;
  if (depthOf(args) > HOST_MAX_DEPTH) {
    refuse(taken[0].key, `the arguments nest arrays and objects deeper than ${HOST_MAX_DEPTH} levels`);
  }
  if (Object.keys(args).some((key) => LONE_SURROGATE.test(key))) refuse(taken[0].key, "the arguments are not valid JSON");
  for (const { key, kind } of taken) {
    if (!Object.hasOwn(args, key)) refuse(key, `command ${name} missing required key ${key}`);
    const value = args[key];
    if (kind === "text") {
      if (typeof value !== "string") refuse(key, `invalid type: ${hostDescription(value)}, expected a string`);
      if (LONE_SURROGATE.test(value as string)) refuse(key, "invalid unicode in a string");
      continue;
    }
    if (!Array.isArray(value)) refuse(key, `invalid type: ${hostDescription(value)}, expected a sequence`);
    for (const byte of value as unknown[]) {
      if (Number.isInteger(byte)) {
        if ((byte as number) < 0 || (byte as number) > 255) refuse(key, `invalid value: integer \`${String(byte)}\`, expected u8`);
      } else {
        refuse(key, `invalid type: ${hostDescription(byte)}, expected u8`);
      }
    }
  }
}

// A value as the host's JSON reader names it in a type error.
function hostDescription(value: unknown): string {
  if (value === null) return "null";
  if (typeof value === "boolean") return `boolean \`${String(value)}\``;
  if (typeof value === "number") return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
  if (typeof value === "string") return `string ${JSON.stringify(value)}`;
  return Array.isArray(value) ? "sequence" : "map";
}

function depthOf(value: unknown): number {
  if (value === null || typeof value !== "object") return 0;
  let inner = 0;
  for (const item of Object.values(value)) inner = Math.max(inner, depthOf(item));
  return 1 + inner;
}

function holdsLoneSurrogate(value: unknown): boolean {
  if (typeof value === "string") return LONE_SURROGATE.test(value);
  if (value === null || typeof value !== "object") return false;
  return Object.entries(value).some(([key, inner]) => LONE_SURROGATE.test(key) || holdsLoneSurrogate(inner));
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
