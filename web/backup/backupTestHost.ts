// Page tests of backups: real SQL through the test bridge, the dialogs answered from a script,
// and the three backup commands answered over temporary files. The stand-in archive is the
// manifest text itself; the archive format and the library files are the host's own tests'.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";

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
    hostCalls: () => bridge.calls.map((call) => call.name).filter((name) => !name.startsWith("plugin:sql|")),
    argsOf: (name) => bridge.calls.filter((call) => call.name === name).map((call) => call.args),
    close: () => {
      bridge.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

const TABLE_KEYS = { books: "id", reading_positions: "book_id", annotations: "id", bookmarks: "id", settings: "key" };

/** Every row of the five tables, each table ordered by its key. */
export function tableRows(bridge: SqlTestBridge): Record<string, unknown[]> {
  return Object.fromEntries(
    Object.entries(TABLE_KEYS).map(([table, key]) => [table, bridge.db.prepare(`SELECT * FROM ${table} ORDER BY ${key}`).all()]),
  );
}
