// The lazily opened handle on reader.db that every repository keeps for the life of the page.
import { SqlConnection } from "../platform/sql";

export const DATABASE_URL = "sqlite:reader.db";

export abstract class SqlRepository {
  // Never replaced: after a failed load every later call fails the same way until the page reloads.
  private connection: Promise<SqlConnection> | null = null;

  /** The one load of this repository; concurrent first calls share it. */
  getDatabase(): Promise<SqlConnection> {
    this.connection ??= SqlConnection.load(DATABASE_URL);
    return this.connection;
  }
}
