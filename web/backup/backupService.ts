// The page's two backup flows: save the whole library into one file, and put one back.
import { isDesktopHost, openFileDialog, saveFileDialog, type DialogFilter } from "../platform";
import type { ConfirmationDialog } from "../shared/types";
import type { ReaderPreferences } from "../shared/preferences";
import type { PreferencesService } from "../shared/preferences";
import { completeLocalBackupRestore, createLocalBackup, inspectLocalBackup, restoreLocalBackupFiles } from "./backupCommands";
import { defaultBackupFileName, ensureBackupExtension } from "./backupFileName";
import type { BackupRepository } from "./backupRepository";
import { BACKUP_EXTENSION, BACKUP_FORMAT, BACKUP_VERSION } from "./manifestTypes";
import { backupRestoreConfirmation } from "./restoreConfirmation";
import { serializeBackupManifest } from "./serializeManifest";
import { validateBackupManifest } from "./validateBackupManifest";

export interface BackupCreated {
  bookCount: number;
  createdAt: string;
}

export interface BackupRestored extends BackupCreated {
  preferences: ReaderPreferences;
}

export const BACKUP_DESKTOP_ONLY = "O backup local está disponível somente no aplicativo desktop.";
export const RESTORE_DESKTOP_ONLY = "A restauração local está disponível somente no aplicativo desktop.";
export const MANIFEST_NOT_JSON = "O manifesto do arquivo de backup não é um JSON válido.";

const BACKUP_FILTERS: DialogFilter[] = [{ name: "Backup do LUMENPAGE", extensions: [BACKUP_EXTENSION] }];

function parseManifestText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(MANIFEST_NOT_JSON);
  }
}

function logCleanupFailure(error: unknown): void {
  console.error("Não foi possível remover a pasta preparada da restauração.", error);
}

export class BackupService {
  constructor(
    private readonly repository: Pick<BackupRepository, "exportData" | "replaceData">,
    private readonly preferencesService: Pick<PreferencesService, "load" | "save">,
    private readonly dialogService: ConfirmationDialog,
  ) {}

  /** Null when the user cancels the save dialog. */
  async createBackup(): Promise<BackupCreated | null> {
    if (!isDesktopHost()) throw new Error(BACKUP_DESKTOP_ONLY);
    const destination = await saveFileDialog({
      title: "Salvar backup do LUMENPAGE",
      defaultPath: defaultBackupFileName(),
      filters: BACKUP_FILTERS,
    });
    if (!destination) return null;

    const data = await this.repository.exportData();
    const manifest = validateBackupManifest({
      format: BACKUP_FORMAT,
      version: BACKUP_VERSION,
      createdAt: new Date().toISOString(),
      preferences: this.preferencesService.load(),
      data,
    });
    await createLocalBackup(ensureBackupExtension(destination), serializeBackupManifest(manifest));
    return { bookCount: manifest.data.books.length, createdAt: manifest.createdAt };
  }

  /** Null when the user cancels the open dialog or declines the confirmation. */
  async restoreBackup(): Promise<BackupRestored | null> {
    if (!isDesktopHost()) throw new Error(RESTORE_DESKTOP_ONLY);
    const sourcePath = await openFileDialog({
      title: "Restaurar backup do LUMENPAGE",
      multiple: false,
      directory: false,
      filters: BACKUP_FILTERS,
    });
    if (!sourcePath) return null;

    // The host compares this exact text again when it restores the files.
    const manifestJson = await inspectLocalBackup(sourcePath);
    if (typeof manifestJson !== "string") throw new Error(MANIFEST_NOT_JSON);
    const manifest = validateBackupManifest(parseManifestText(manifestJson));
    const bookCount = manifest.data.books.length;
    if (!(await this.dialogService.askConfirmation(backupRestoreConfirmation(bookCount, manifest.createdAt)))) return null;

    const previousData = await this.repository.exportData();
    const previousPreferences = this.preferencesService.load();
    // Files first, into a staging folder; then the rows with the host's record of that folder, in
    // one transaction; then the swap. A kill at any point leaves a state that start-up finishes or
    // undoes: without the record the staging folder goes, with it the swap is made.
    const staging = await restoreLocalBackupFiles(sourcePath, manifestJson);
    try {
      await this.repository.replaceData(manifest.data, { staging });
    } catch (error) {
      await completeLocalBackupRestore().catch(logCleanupFailure);
      throw error;
    }
    try {
      await completeLocalBackupRestore();
    } catch (error) {
      // The host left the old library in place; the old rows go back with the record cleared.
      const undone = await this.repository.replaceData(previousData, { staging: null }).then(
        () => true,
        (undoError: unknown) => {
          console.error("Não foi possível recolocar os dados anteriores depois da falha da restauração.", undoError);
          return false;
        },
      );
      // Kept with its record, the staging folder is put in place at the next start instead.
      if (undone) await completeLocalBackupRestore().catch(logCleanupFailure);
      this.preferencesService.save(previousPreferences);
      throw error;
    }
    this.preferencesService.save(manifest.preferences);
    return { bookCount, createdAt: manifest.createdAt, preferences: manifest.preferences };
  }
}
