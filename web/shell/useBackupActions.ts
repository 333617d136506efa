// The data menu's backup and restore: one action at a time, its notice, and after a restore the
// new preferences and a fresh library.
import { useRef, useState } from "react";
import type { ReaderPreferences } from "../shared/preferences";
import { runCreateBackup, runRestoreBackup, type BackupAction, type BackupService, type RestoreFlowState } from "../backup";

export interface BackupActionsContext {
  setErrorBanner(banner: string | null): void;
  setPreferences(preferences: ReaderPreferences): void;
  refreshLibrary(): Promise<void>;
}

export interface BackupActions {
  backupAction: BackupAction;
  backupNotice: string | null;
  createBackup(): void;
  restoreBackup(): void;
}

export function useBackupActions(
  backupService: Pick<BackupService, "createBackup" | "restoreBackup">,
  context: BackupActionsContext,
): BackupActions {
  const [backupAction, setBackupActionState] = useState<BackupAction>(null);
  const [backupNotice, setBackupNotice] = useState<string | null>(null);
  // the flows read the action from here, so that a second request in the same render sees the first
  const actionRef = useRef<BackupAction>(null);

  const flowState: RestoreFlowState = {
    getBackupAction: () => actionRef.current,
    setBackupAction: (action) => {
      actionRef.current = action;
      setBackupActionState(action);
    },
    setBackupNotice,
    setErrorBanner: context.setErrorBanner,
    setPreferences: context.setPreferences,
    refreshLibrary: context.refreshLibrary,
  };

  return {
    backupAction,
    backupNotice,
    createBackup: () => void runCreateBackup(backupService, flowState),
    restoreBackup: () => void runRestoreBackup(backupService, flowState),
  };
}
