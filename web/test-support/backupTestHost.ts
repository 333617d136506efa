// Page tests of backups: real SQL through the test bridge, the dialogs answered from a script,
// and the backup commands answered over temporary files. The stand-in archive is the
// manifest text itself; the archive format and the library files are the host's own tests'.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createSqlTestBridge, type SqlTestBridge } from "./sqlTestBridge";

export interface BackupTestHost {
  readonly bridge: SqlTestBridge;
  /** A folder for backup files. */
  readonly folder: string;
  /** Scripted answers of the save, open and message dialogs, taken in order. */
  answerDialogs(...answers: Array<string | null>): void;
  /** Writes a backup file holding this manifest text; answers its path. */
  writeBackup(name: string, manifestJson: string): string;
  readBackup(path: string): string;
  /** Makes the next `restore_local_backup_files` fail with the text. */
  failRestore(text: string): void;
  /** Makes the next `complete_local_backup_restore` that finds a record fail with the text. */
  failComplete(text: string): void;
  /** What `complete_local_backup_restore` did, in order: "swap" (a record was there) or "cleanup". */
  completions(): string[];
  /** The staging folder named by the host's restore record, or null. */
  restoreRecord(): string | null;
  /** Names of the commands sent, in order, without the SQL ones. */
  hostCalls(): string[];
  argsOf(name: string): Record<string, unknown>[];
  close(): void;
}

const EXTENSION = ".lumenpage-backup";

export function createBackupTestHost(): BackupTestHost {
  const bridge = createSqlTestBridge();
  const folder = mkdtempSync(join(tmpdir(), "lumenpage-backups-"));
  const dialogAnswers: Array<string | null> = [];
  let restoreFailure: string | null = null;
  let completeFailure: string | null = null;
  const completions: string[] = [];
  let stagings = 0;
  const readRecord = (): string | null => {
    if (!bridge.db.prepare("SELECT 1 FROM sqlite_master WHERE name = '_lumenpage_restore_journal'").get()) return null;
    const row = bridge.db.prepare("SELECT staging FROM _lumenpage_restore_journal").get() as { staging: string } | undefined;
    return row?.staging ?? null;
  };

  const nextDialogAnswer = (name: string): string | null => {
    if (dialogAnswers.length === 0) throw `no scripted answer for ${name}`;
    return dialogAnswers.shift() as string | null;
  };
  const readArchive = (path: string): string => {
    if (!path.toLowerCase().endsWith(EXTENSION)) throw "Selecione um arquivo .lumenpage-backup.";
    return readFileSync(path, "utf8");
  };

  for (const name of ["plugin:dialog|save", "plugin:dialog|open", "plugin:dialog|message"]) {
    bridge.handle(name, () => nextDialogAnswer(name));
  }
  bridge.handle("create_local_backup", (args) => {
    const destination = String(args.destinationPath);
    if (!destination.toLowerCase().endsWith(EXTENSION)) {
      throw "O arquivo de destino precisa usar a extensão .lumenpage-backup.";
    }
    writeFileSync(destination, String(args.manifestJson));
    return null;
  });
  bridge.handle("inspect_local_backup", (args) => readArchive(String(args.sourcePath)));
  bridge.handle("restore_local_backup_files", (args) => {
    const stored = readArchive(String(args.sourcePath));
    if (stored !== args.expectedManifestJson) throw "O arquivo de backup mudou durante a restauração.";
    if (restoreFailure !== null) {
      const text = restoreFailure;
      restoreFailure = null;
      throw text;
    }
    // The host's own table for the record, as the program creates it before it answers.
    bridge.db.exec("CREATE TABLE IF NOT EXISTS _lumenpage_restore_journal (id INTEGER PRIMARY KEY CHECK (id = 1), staging TEXT NOT NULL)");
    stagings += 1;
    return `.library-restore-1-${stagings}-0`;
  });
  bridge.handle("complete_local_backup_restore", () => {
    if (readRecord() === null) {
      completions.push("cleanup");
      return null;
    }
    if (completeFailure !== null) {
      const text = completeFailure;
      completeFailure = null;
      throw text;
    }
    completions.push("swap");
    bridge.db.exec("DELETE FROM _lumenpage_restore_journal");
    return null;
  });
  bridge.install();

  return {
    bridge,
    folder,
    answerDialogs: (...answers) => void dialogAnswers.push(...answers),
    writeBackup: (name, manifestJson) => {
      const path = join(folder, name);
      writeFileSync(path, manifestJson);
      return path;
    },
    readBackup: (path) => readFileSync(path, "utf8"),
    failRestore: (text) => void (restoreFailure = text),
    failComplete: (text) => void (completeFailure = text),
    completions: () => [...completions],
    restoreRecord: readRecord,
    hostCalls: () => bridge.calls.map((call) => call.name).filter((name) => !name.startsWith("plugin:sql|")),
    argsOf: (name) => bridge.calls.filter((call) => call.name === name).map((call) => call.args),
    close: () => {
      bridge.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

const TABLE_KEYS = { books: "id", reading_positions: "book_id", annotations: "id", bookmarks: "id", settings: "key" };

/** Every row of the backed-up tables, each table ordered by its key. */
export function tableRows(bridge: SqlTestBridge): Record<string, unknown[]> {
  return Object.fromEntries(
    Object.entries(TABLE_KEYS).map(([table, key]) => [table, bridge.db.prepare(`SELECT * FROM ${table} ORDER BY ${key}`).all()]),
  );
}
