// What the shell does around a backup or a restore: one action at a time, the notice on success,
// the banner on failure, and after a restore the new preferences and a fresh library.
import type { ReaderPreferences } from "../shared/preferences";
import { composeBanner } from "../shared/errorMessage";
import type { BackupService } from "./backupService";

/** The backup action under way, if any. */
export type BackupAction = null | "create" | "restore";

export const CREATE_BACKUP_FAILED = "Não foi possível criar o backup.";
export const RESTORE_BACKUP_FAILED = "Não foi possível restaurar o backup.";

export function backupCreatedNotice(bookCount: number): string {
  return `Backup criado com ${bookCount} ${bookCount === 1 ? "livro" : "livros"}.`;
}

export function backupRestoredNotice(bookCount: number): string {
  return `Backup restaurado: ${bookCount} ${bookCount === 1 ? "livro recuperado." : "livros recuperados."}`;
}

export interface BackupFlowState {
  /** The action under way; read from a ref, so that a second request in the same render sees the first. */
  getBackupAction(): BackupAction;
  setBackupAction(action: BackupAction): void;
  setBackupNotice(notice: string | null): void;
  setErrorBanner(banner: string | null): void;
}

export interface RestoreFlowState extends BackupFlowState {
  setPreferences(preferences: ReaderPreferences): void;
  refreshLibrary(): Promise<void>;
}

function start(state: BackupFlowState, action: Exclude<BackupAction, null>): boolean {
  if (state.getBackupAction() !== null) return false;
  state.setBackupAction(action);
  state.setBackupNotice(null);
  state.setErrorBanner(null);
  return true;
}

export async function runCreateBackup(service: Pick<BackupService, "createBackup">, state: BackupFlowState): Promise<void> {
  if (!start(state, "create")) return;
  try {
    const result = await service.createBackup();
    if (result) state.setBackupNotice(backupCreatedNotice(result.bookCount));
  } catch (error) {
    state.setErrorBanner(composeBanner(CREATE_BACKUP_FAILED, error));
  } finally {
    state.setBackupAction(null);
  }
}

export async function runRestoreBackup(service: Pick<BackupService, "restoreBackup">, state: RestoreFlowState): Promise<void> {
  if (!start(state, "restore")) return;
  try {
    const result = await service.restoreBackup();
    if (result) {
      // the service has stored them already; the shell only shows them
      state.setPreferences(result.preferences);
      await state.refreshLibrary();
      state.setBackupNotice(backupRestoredNotice(result.bookCount));
    }
  } catch (error) {
    state.setErrorBanner(composeBanner(RESTORE_BACKUP_FAILED, error));
  } finally {
    state.setBackupAction(null);
  }
}
