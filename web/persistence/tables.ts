// The tables a backup carries, each with its key, dependents first (so deleting in this order
// never leaves a row pointing at a deleted book). A data file, because the end-to-end suites'
// table helper reads the same list (tests/fixtures/table-rows.mjs).
import tables from "./backedUpTables.json";

export interface BackedUpTable {
  name: string;
  key: string;
}

export const BACKED_UP_TABLES: readonly BackedUpTable[] = tables;
