// Page tests of the library: real SQL through the test bridge, and the host's file, dialog and
// library commands answered over a temporary data folder. Every other command, a dialog without
// a scripted answer, a path outside the library or a read of a file nobody picked fails the test.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative, resolve, sep } from "node:path";
import { createSqlTestBridge, type SqlTestBridge } from "./sqlTestBridge";

export interface LibraryTestHost {
  readonly bridge: SqlTestBridge;
  /** The local data folder; the library lies in its "library" folder. */
  readonly dataFolder: string;
  /** Relative paths of every file under "library", sorted. */
  libraryFiles(): string[];
  /** Writes a file outside the library as if the user picked it; answers its full path. */
  pickable(name: string, bytes: Uint8Array): string;
  /** Scripted answers of the open and message dialogs, taken in order. */
  answerDialogs(...answers: Array<string | null>): void;
  /** Makes `plugin:fs|remove` of this stored path fail with the text. */
  failRemoval(storedPath: string, text: string): void;
  /** Names of the commands sent, in order, without the SQL ones. */
  hostCalls(): string[];
  close(): void;
}

const APP_LOCAL_DATA = "AppLocalData";

export function createLibraryTestHost(): LibraryTestHost {
  const bridge = createSqlTestBridge();
  const dataFolder = mkdtempSync(join(tmpdir(), "lumenpage-data-"));
  const pickFolder = mkdtempSync(join(tmpdir(), "lumenpage-picked-"));
  const picked = new Set<string>();
  const dialogAnswers: Array<string | null> = [];
  const failingRemovals = new Map<string, string>();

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
  bridge.handle("read_library_file", (args) => {
    const name = String(args.fileName);
    const folder = name.toLowerCase().endsWith(".epub") ? "library" : join("library", "covers");
    return Array.from(readFileSync(join(dataFolder, folder, name)));
  });
  bridge.handle("write_library_cover", (args) => {
    const storedPath = `library/covers/${String(args.bookId)}.${String(args.extension).toLowerCase()}`;
    mkdirSync(join(dataFolder, "library", "covers"), { recursive: true });
    writeFileSync(join(dataFolder, storedPath), Uint8Array.from(args.bytes as number[]));
    return storedPath;
  });
  bridge.handle("plugin:dialog|open", () => {
    const path = nextDialogAnswer("plugin:dialog|open");
    if (path !== null) picked.add(path);
    return path;
  });
  bridge.handle("plugin:dialog|message", () => nextDialogAnswer("plugin:dialog|message"));
  bridge.install();

  const listFiles = (folder: string): string[] => {
    const entries = readdirSync(folder, { withFileTypes: true, recursive: true });
    return entries
      .filter((entry) => entry.isFile())
      .map((entry) => relative(dataFolder, join(entry.parentPath, entry.name)).split(sep).join("/"))
      .sort();
  };

  return {
    bridge,
    dataFolder,
    libraryFiles: () => {
      try {
        return listFiles(join(dataFolder, "library"));
      } catch {
        return [];
      }
    },
    pickable: (name, bytes) => {
      const path = join(pickFolder, name);
      writeFileSync(path, bytes);
      return path;
    },
    answerDialogs: (...answers) => void dialogAnswers.push(...answers),
    failRemoval: (storedPath, text) => void failingRemovals.set(storedPath, text),
    hostCalls: () => bridge.calls.map((call) => call.name).filter((name) => !name.startsWith("plugin:sql|")),
    close: () => {
      bridge.close();
      rmSync(dataFolder, { recursive: true, force: true });
      rmSync(pickFolder, { recursive: true, force: true });
    },
  };
}
