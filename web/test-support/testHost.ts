// The one stand-in for the host in page tests: real SQL through the test bridge, and the host's
// file, dialog, library and backup commands answered over temporary folders. Every other command,
// a dialog without a scripted answer, a path outside the library or a read of a file nobody
// picked fails the test. The host's own commands are answered as their description
// (config/host-commands.json) has the host take them: their arguments in order, each path one
// picked in its dialog; a described command without a stand-in here fails every test that makes
// a test host. The stand-in backup archive is the manifest text itself; the archive format and
// the library's files in a backup are the host's own tests'.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative, resolve, sep } from "node:path";
import { tableRows as rowsOf } from "../../tests/fixtures/stored-records.mjs";
import { HOST_COMMANDS } from "../platform/hostCommands";
import { createSqlTestBridge, type SqlTestBridge } from "./sqlTestBridge";

export interface TestHost {
  readonly bridge: SqlTestBridge;
  /** The local data folder; the library lies in its "library" folder. */
  readonly dataFolder: string;
  /** A folder outside the data folder for the files a user picks: books, backups. */
  readonly folder: string;
  /** Relative paths of every file under "library", sorted. */
  libraryFiles(): string[];
  /** Writes a file outside the library as if the user picked it; answers its full path. */
  pickable(name: string, bytes: Uint8Array): string;
  /** Scripted answers of the save, open and message dialogs, taken in order. */
  answerDialogs(...answers: Array<string | null>): void;
  /** Makes `plugin:fs|remove` of this stored path fail with the text. */
  failRemoval(storedPath: string, text: string): void;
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

const APP_LOCAL_DATA = "AppLocalData";
const BACKUP_EXTENSION = ".lumenpage-backup";
// The host's refusals of a path nobody picked in the command's dialog.
const NOT_PICKED: Record<"open" | "save", string> = {
  open: "Selecione um arquivo .lumenpage-backup.",
  save: "O destino do backup é inválido.",
};

/** A host command's work, given its arguments' values in their described order. */
type StandIn = (...values: never[]) => unknown;

/**
 * The host's restore record, as the program creates it before it answers a restore
 * (src/dispatch/restore_recovery.cpp); the migrations do not make it.
 */
export function createRestoreJournal(bridge: SqlTestBridge): void {
  bridge.db.exec(
    "CREATE TABLE IF NOT EXISTS _lumenpage_restore_journal (id INTEGER PRIMARY KEY CHECK (id = 1), staging TEXT NOT NULL)",
  );
}

/** Every row of the backed-up tables, each table ordered by its key. */
export function tableRows(bridge: SqlTestBridge): Record<string, unknown[]> {
  return rowsOf(bridge.db);
}

export function createTestHost(): TestHost {
  const bridge = createSqlTestBridge();
  const dataFolder = mkdtempSync(join(tmpdir(), "lumenpage-data-"));
  const folder = mkdtempSync(join(tmpdir(), "lumenpage-picked-"));
  const picked = new Set<string>();
  const savedTo = new Set<string>();
  const dialogAnswers: Array<string | null> = [];
  const failingRemovals = new Map<string, string>();
  let restoreFailure: string | null = null;
  let completeFailure: string | null = null;
  const completions: string[] = [];
  let stagings = 0;

  // The file-access service's scope: the library folder of the local data folder.
  const inLibrary = (args: Record<string, unknown>): string => {
    const options = args.options as { baseDir?: string } | undefined;
    if (options?.baseDir !== APP_LOCAL_DATA) throw `unexpected base folder in ${JSON.stringify(args)}`;
    const full = resolve(dataFolder, String(args.path));
    const library = resolve(dataFolder, "library");
    if (full !== library && !full.startsWith(library + sep)) throw `forbidden path: ${String(args.path)}`;
    return full;
  };
  const nextDialogAnswer = (name: string): string | null => {
    if (dialogAnswers.length === 0) throw `no scripted answer for ${name}`;
    return dialogAnswers.shift() as string | null;
  };
  const takeFailure = (failure: string | null): void => {
    if (failure !== null) throw failure;
  };
  const readRecord = (): string | null => {
    if (!bridge.db.prepare("SELECT 1 FROM sqlite_master WHERE name = '_lumenpage_restore_journal'").get()) return null;
    const row = bridge.db.prepare("SELECT staging FROM _lumenpage_restore_journal").get() as { staging: string } | undefined;
    return row?.staging ?? null;
  };
  const readArchive = (path: string): string => {
    if (!path.toLowerCase().endsWith(BACKUP_EXTENSION)) throw "Selecione um arquivo .lumenpage-backup.";
    return readFileSync(path, "utf8");
  };

  // Dialogs
  bridge.handle("plugin:dialog|open", () => {
    const path = nextDialogAnswer("plugin:dialog|open");
    if (path !== null) picked.add(path);
    return path;
  });
  bridge.handle("plugin:dialog|save", () => {
    const path = nextDialogAnswer("plugin:dialog|save");
    if (path !== null) savedTo.add(path);
    return path;
  });
  bridge.handle("plugin:dialog|message", () => nextDialogAnswer("plugin:dialog|message"));

  // File access
  bridge.handle("plugin:fs|mkdir", (args) => {
    mkdirSync(inLibrary(args), { recursive: (args.options as { recursive?: boolean }).recursive === true });
  });
  bridge.handle("plugin:fs|write_file", (args) => {
    writeFileSync(inLibrary(args), args.bytes as Uint8Array);
  });
  bridge.handle("plugin:fs|remove", (args) => {
    const failure = failingRemovals.get(String(args.path));
    if (failure) throw failure;
    rmSync(inLibrary(args));
  });
  bridge.handle("plugin:fs|read_file", (args) => {
    if (args.options !== undefined || !picked.has(String(args.path))) throw `forbidden path: ${String(args.path)}`;
    return new Uint8Array(readFileSync(String(args.path)));
  });
  // As the host: the page adds the backup's extension when the name typed in the save dialog lacks it.
  const pickedIn = (dialog: "open" | "save", path: string): boolean =>
    dialog === "open"
      ? picked.has(path)
      : savedTo.has(path) || (path.endsWith(BACKUP_EXTENSION) && savedTo.has(path.slice(0, -BACKUP_EXTENSION.length)));

  // The library and backup commands
  const standIns: Record<string, StandIn> = {
    read_library_file: (fileName: string) => {
      const libraryFolder = fileName.toLowerCase().endsWith(".epub") ? "library" : join("library", "covers");
      return Array.from(readFileSync(join(dataFolder, libraryFolder, fileName)));
    },
    write_library_cover: (bookId: string, extension: string, bytes: number[]) => {
      const storedPath = `library/covers/${bookId}.${extension.toLowerCase()}`;
      mkdirSync(join(dataFolder, "library", "covers"), { recursive: true });
      writeFileSync(join(dataFolder, storedPath), Uint8Array.from(bytes));
      return storedPath;
    },
    create_local_backup: (destinationPath: string, manifestJson: string) => {
      if (!destinationPath.toLowerCase().endsWith(BACKUP_EXTENSION)) {
        throw "O arquivo de destino precisa usar a extensão .lumenpage-backup.";
      }
      writeFileSync(destinationPath, manifestJson);
      return null;
    },
    inspect_local_backup: (sourcePath: string) => readArchive(sourcePath),
    restore_local_backup_files: (sourcePath: string, expectedManifestJson: string) => {
      const stored = readArchive(sourcePath);
      if (stored !== expectedManifestJson) throw "O arquivo de backup mudou durante a restauração.";
      const failure = restoreFailure;
      restoreFailure = null;
      takeFailure(failure);
      createRestoreJournal(bridge);
      stagings += 1;
      return `.library-restore-1-${stagings}-0`;
    },
    complete_local_backup_restore: () => {
      if (readRecord() === null) {
        completions.push("cleanup");
        return null;
      }
      const failure = completeFailure;
      completeFailure = null;
      takeFailure(failure);
      completions.push("swap");
      bridge.db.exec("DELETE FROM _lumenpage_restore_journal");
      return null;
    },
  };
  const described = new Set(HOST_COMMANDS.map((command) => command.name));
  const strays = Object.keys(standIns).filter((name) => !described.has(name));
  if (strays.length > 0) throw new Error(`The test host stands in for commands the host does not describe: ${strays.join(", ")}`);
  for (const command of HOST_COMMANDS) {
    const standIn = standIns[command.name];
    if (!standIn) throw new Error(`The test host has no stand-in for the host command ${command.name}.`);
    // The bridge has refused what the host would not take; the values come in their described order.
    bridge.handle(command.name, (args) => {
      for (const { key, picked: dialog } of command.arguments) {
        if (dialog && !pickedIn(dialog, args[key] as string)) throw NOT_PICKED[dialog];
      }
      return (standIn as (...values: unknown[]) => unknown)(...command.arguments.map(({ key }) => args[key]));
    });
  }
  bridge.install();

  const listFiles = (root: string): string[] => {
    const entries = readdirSync(root, { withFileTypes: true, recursive: true });
    return entries
      .filter((entry) => entry.isFile())
      .map((entry) => relative(dataFolder, join(entry.parentPath, entry.name)).split(sep).join("/"))
      .sort();
  };
  const writeIn = (name: string, content: Uint8Array | string): string => {
    const path = join(folder, name);
    writeFileSync(path, content);
    return path;
  };

  return {
    bridge,
    dataFolder,
    folder,
    libraryFiles: () => {
      try {
        return listFiles(join(dataFolder, "library"));
      } catch {
        return [];
      }
    },
    pickable: writeIn,
    answerDialogs: (...answers) => void dialogAnswers.push(...answers),
    failRemoval: (storedPath, text) => void failingRemovals.set(storedPath, text),
    writeBackup: writeIn,
    readBackup: (path) => readFileSync(path, "utf8"),
    failRestore: (text) => void (restoreFailure = text),
    failComplete: (text) => void (completeFailure = text),
    completions: () => [...completions],
    restoreRecord: readRecord,
    hostCalls: () => bridge.calls.map((call) => call.name).filter((name) => !name.startsWith("plugin:sql|")),
    argsOf: (name) => bridge.calls.filter((call) => call.name === name).map((call) => call.args),
    close: () => {
      bridge.close();
      rmSync(dataFolder, { recursive: true, force: true });
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
