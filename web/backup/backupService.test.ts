import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DialogService } from "../library";
import { DEFAULT_PREFERENCES, PREFERENCES_STORAGE_KEY, PreferencesService } from "../shared/preferences";
import { BackupRepository } from "./backupRepository";
import { BACKUP_DESKTOP_ONLY, BackupService, MANIFEST_NOT_JSON, RESTORE_DESKTOP_ONLY } from "./backupService";
import { createTestHost, tableRows, type TestHost } from "../test-support/testHost";
import { BOOK_ID, HASH, OTHER_BOOK_ID, OTHER_HASH, TIME, bookRecord, manifestValue } from "../test-support/manifestFixtures";
import { serializeBackupManifest } from "./serializeManifest";
import { validateBackupManifest } from "./validateBackupManifest";

// Neither the defaults nor the backup's own (manifestValue's), so that putting back either one shows.
const CURRENT_PREFERENCES = { ...DEFAULT_PREFERENCES, fontFamily: "classic", fontScale: 90, pageTheme: "white" };

let host: TestHost;
let repository: BackupRepository;
let preferences: PreferencesService;
let service: BackupService;

beforeEach(async () => {
  host = createTestHost();
  vi.stubGlobal("location", { protocol: "lumenpage:" });
  localStorage.setItem(PREFERENCES_STORAGE_KEY, JSON.stringify(CURRENT_PREFERENCES));
  repository = new BackupRepository();
  preferences = new PreferencesService();
  service = new BackupService(repository, preferences, new DialogService());
  // the library as it stands: one other book with no positions
  const current = manifestValue();
  current.data = { books: [bookRecord(OTHER_BOOK_ID, OTHER_HASH)], readingPositions: [], annotations: [], bookmarks: [], settings: [] };
  await repository.replaceData(validateBackupManifest(current).data);
  host.bridge.calls.length = 0;
});

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  host.close();
});

const storedPreferences = () => JSON.parse(localStorage.getItem(PREFERENCES_STORAGE_KEY) ?? "null");

describe("createBackup", () => {
  it("is refused outside the desktop host before any dialog", async () => {
    vi.stubGlobal("location", { protocol: "http:" });
    await expect(service.createBackup()).rejects.toThrow(BACKUP_DESKTOP_ONLY);
    expect(host.bridge.calls).toEqual([]);
  });

  it("gives null and reads no rows when the save dialog is cancelled", async () => {
    host.answerDialogs(null);
    expect(await service.createBackup()).toBeNull();
    expect(host.bridge.calls.map((call) => call.name)).toEqual(["plugin:dialog|save"]);
  });

  it("asks for a destination, then sends the validated manifest of every row", async () => {
    const chosen = `${host.folder}/minha-copia`;
    host.answerDialogs(chosen);
    const result = await service.createBackup();

    const [save] = host.argsOf("plugin:dialog|save");
    expect(save.options).toEqual({
      title: "Salvar backup do LUMENPAGE",
      defaultPath: expect.stringMatching(/^lumenpage-backup-\d{4}-\d{2}-\d{2}\.lumenpage-backup$/),
      filters: [{ name: "Backup do LUMENPAGE", extensions: ["lumenpage-backup"] }],
    });
    const [create] = host.argsOf("create_local_backup");
    expect(create.destinationPath).toBe(`${chosen}.lumenpage-backup`);
    const manifestJson = String(create.manifestJson);
    const manifest = JSON.parse(manifestJson);
    expect(serializeBackupManifest(validateBackupManifest(manifest))).toBe(manifestJson);
    expect(manifest.preferences).toEqual(CURRENT_PREFERENCES);
    expect(manifest.data.books.map((b: { id: string }) => b.id)).toEqual([OTHER_BOOK_ID]);
    expect(manifest.createdAt).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(result).toEqual({ bookCount: 1, createdAt: manifest.createdAt });
  });

  it("uses a destination that ends with the extension in capitals as chosen", async () => {
    host.answerDialogs(`${host.folder}/COPIA.LUMENPAGE-BACKUP`);
    await service.createBackup();
    expect(host.argsOf("create_local_backup")[0].destinationPath).toBe(`${host.folder}/COPIA.LUMENPAGE-BACKUP`);
  });

  it("refuses a library that breaks a manifest rule before the host is called", async () => {
    host.bridge.db.prepare("UPDATE books SET title = ?").run("t".repeat(2_001));
    host.answerDialogs(`${host.folder}/a.lumenpage-backup`);
    await expect(service.createBackup()).rejects.toThrow("Título do livro é inválido.");
    expect(host.hostCalls()).toEqual(["plugin:dialog|save"]);
  });

  it("passes on the host's error", async () => {
    host.bridge.handle("create_local_backup", () => {
      throw "A biblioteca local não é um diretório seguro.";
    });
    host.answerDialogs(`${host.folder}/a.lumenpage-backup`);
    await expect(service.createBackup()).rejects.toBe("A biblioteca local não é um diretório seguro.");
  });
});

describe("restoreBackup", () => {
  // A backup as another machine might hold it: pretty-printed, "\" in paths, a hash in capitals.
  function backupText(): string {
    const manifest = manifestValue();
    manifest.data.books[0].storedPath = `library\\${BOOK_ID}.epub`;
    manifest.data.books[0].fileHash = HASH.toUpperCase();
    return JSON.stringify(manifest, null, 2);
  }

  let before: Record<string, unknown[]>;
  beforeEach(() => {
    before = tableRows(host.bridge);
  });

  const expectNothingChanged = () => {
    expect(tableRows(host.bridge)).toEqual(before);
    expect(storedPreferences()).toEqual(CURRENT_PREFERENCES);
    expect(host.hostCalls()).not.toContain("restore_local_backup_files");
  };

  it("is refused outside the desktop host", async () => {
    vi.stubGlobal("location", { protocol: "http:" });
    await expect(service.restoreBackup()).rejects.toThrow(RESTORE_DESKTOP_ONLY);
    expect(host.bridge.calls).toEqual([]);
  });

  it("gives null and calls no host command when the open dialog is cancelled", async () => {
    host.answerDialogs(null);
    expect(await service.restoreBackup()).toBeNull();
    expect(host.hostCalls()).toEqual(["plugin:dialog|open"]);
  });

  it("replaces rows and preferences with the validated backup after confirmation", async () => {
    const text = backupText();
    const path = host.writeBackup("copia.lumenpage-backup", text);
    host.answerDialogs(path, "Restaurar");

    const result = await service.restoreBackup();

    expect(host.argsOf("plugin:dialog|open")[0].options).toEqual({
      title: "Restaurar backup do LUMENPAGE",
      multiple: false,
      directory: false,
      filters: [{ name: "Backup do LUMENPAGE", extensions: ["lumenpage-backup"] }],
    });
    expect(host.argsOf("plugin:dialog|message")[0]).toMatchObject({
      title: "Restaurar backup",
      message: expect.stringContaining("Ele contém 1 livro."),
    });
    expect(host.argsOf("restore_local_backup_files")).toEqual([{ sourcePath: path, expectedManifestJson: text }]);
    // staged before the rows, swapped after them, and the record cleared by the host
    expect(host.hostCalls().slice(-2)).toEqual(["restore_local_backup_files", "complete_local_backup_restore"]);
    expect(host.completions()).toEqual(["swap"]);
    expect(host.restoreRecord()).toBeNull();
    const restored = manifestValue().preferences;
    expect(result).toEqual({ bookCount: 1, createdAt: TIME, preferences: restored });
    expect(storedPreferences()).toEqual(restored);
    const rows = tableRows(host.bridge);
    expect(rows.books).toEqual([expect.objectContaining({ id: BOOK_ID, stored_path: `library/${BOOK_ID}.epub`, file_hash: HASH })]);
    expect(rows.reading_positions).toHaveLength(1);
    expect(rows.settings).toHaveLength(1);
  });

  it.each([
    ["not JSON", "{format", MANIFEST_NOT_JSON],
    ["without its settings array", JSON.stringify({ ...manifestValue(), data: { ...manifestValue().data, settings: undefined } }),
      "As configurações é inválido ou excede o limite permitido."],
  ])("refuses a manifest %s with nothing changed", async (_name, text, message) => {
    host.answerDialogs(host.writeBackup("x.lumenpage-backup", text));
    await expect(service.restoreBackup()).rejects.toThrow(message);
    expect(host.hostCalls()).toEqual(["plugin:dialog|open", "inspect_local_backup"]);
    expectNothingChanged();
  });

  it("passes on the host's refusal of the file", async () => {
    host.answerDialogs(`${host.folder}/x.zip`);
    await expect(service.restoreBackup()).rejects.toBe("Selecione um arquivo .lumenpage-backup.");
    expectNothingChanged();
  });

  it("gives null with nothing changed when the confirmation is declined", async () => {
    host.answerDialogs(host.writeBackup("copia.lumenpage-backup", backupText()), "Cancelar");
    expect(await service.restoreBackup()).toBeNull();
    expectNothingChanged();
  });

  it("puts the old rows and preferences back when the file changed after inspection", async () => {
    const path = host.writeBackup("copia.lumenpage-backup", backupText());
    host.answerDialogs(path, "Restaurar");
    const confirm = DialogService.prototype.askConfirmation;
    vi.spyOn(DialogService.prototype, "askConfirmation").mockImplementation(async function (this: DialogService, ...args) {
      const answer = await confirm.apply(this, args);
      host.writeBackup("copia.lumenpage-backup", backupText() + "\n");
      return answer;
    });

    await expect(service.restoreBackup()).rejects.toBe("O arquivo de backup mudou durante a restauração.");
    expect(tableRows(host.bridge)).toEqual(before);
    expect(storedPreferences()).toEqual(CURRENT_PREFERENCES);
    expect(host.completions()).toEqual([]);
  });

  it("puts the old rows back, clears the record and drops the staging folder when the swap fails", async () => {
    host.answerDialogs(host.writeBackup("copia.lumenpage-backup", backupText()), "Restaurar");
    host.failComplete("Permission denied (os error 13)");

    await expect(service.restoreBackup()).rejects.toBe("Permission denied (os error 13)");
    expect(tableRows(host.bridge)).toEqual(before);
    expect(storedPreferences()).toEqual(CURRENT_PREFERENCES);
    expect(host.restoreRecord()).toBeNull();
    expect(host.completions()).toEqual(["cleanup"]);
  });

  it("keeps the record for the next start when even the old rows cannot be written back", async () => {
    host.answerDialogs(host.writeBackup("copia.lumenpage-backup", backupText()), "Restaurar");
    host.failComplete("Permission denied (os error 13)");
    const replace = repository.replaceData.bind(repository);
    vi.spyOn(repository, "replaceData")
      .mockImplementationOnce(replace)
      .mockRejectedValueOnce("database is locked");
    vi.spyOn(console, "error").mockImplementation(() => {});

    await expect(service.restoreBackup()).rejects.toBe("Permission denied (os error 13)");
    expect(storedPreferences()).toEqual(CURRENT_PREFERENCES);
    expect(console.error).toHaveBeenCalled();
    // the rows are the backup's and the record names their files: start-up makes the swap
    expect(host.restoreRecord()).toBe(".library-restore-1-1-0");
    expect(host.completions()).toEqual([]);
  });

  it("passes on a failure to stage the files, with nothing changed", async () => {
    host.answerDialogs(host.writeBackup("copia.lumenpage-backup", backupText()), "Restaurar");
    host.failRestore("No space left on device (os error 28)");
    await expect(service.restoreBackup()).rejects.toBe("No space left on device (os error 28)");
    expect(tableRows(host.bridge)).toEqual(before);
    expect(storedPreferences()).toEqual(CURRENT_PREFERENCES);
    expect(host.completions()).toEqual([]);
  });

  it("passes on a failure to replace the rows, with nothing changed and no file restored", async () => {
    host.answerDialogs(host.writeBackup("copia.lumenpage-backup", backupText()), "Restaurar");
    host.bridge.db.exec("BEGIN"); // the database is held by another transaction
    await expect(service.restoreBackup()).rejects.toMatch(/within a transaction/);
    host.bridge.db.exec("ROLLBACK");
    expect(tableRows(host.bridge)).toEqual(before);
    expect(storedPreferences()).toEqual(CURRENT_PREFERENCES);
    // the staged files are dropped again, nothing swapped
    expect(host.completions()).toEqual(["cleanup"]);
    expect(host.restoreRecord()).toBeNull();
  });
});
