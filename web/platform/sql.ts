// A handle on one database of the host's SQL service.
import { invokeCommand } from "./invoke";

export type SqlValue = string | number | null;

export interface QueryResult {
  lastInsertId: number;
  rowsAffected: number;
}

export class SqlConnection {
  private constructor(readonly path: string) {}

  /** Opens (or reopens) the named database; the answer names it in every later call. */
  static async load(name: string): Promise<SqlConnection> {
    const path = await invokeCommand<string>("plugin:sql|load", { db: name });
    return new SqlConnection(path);
  }

  /** Rows keyed by column name or alias; `$1`..`$n` bind `values` in order. */
  async select<Row = Record<string, unknown>>(query: string, values: readonly SqlValue[] = []): Promise<Row[]> {
    return invokeCommand<Row[]>("plugin:sql|select", { db: this.path, query, values });
  }

  async execute(query: string, values: readonly SqlValue[] = []): Promise<QueryResult> {
    const [rowsAffected, lastInsertId] = await invokeCommand<[number, number]>("plugin:sql|execute", {
      db: this.path,
      query,
      values,
    });
    return { lastInsertId, rowsAffected };
  }
}
