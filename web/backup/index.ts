// What the rest of the page uses of backups.
export { BackupMenu } from "./BackupMenu";
export { BackupRepository } from "./backupRepository";
export { BackupService, type BackupCreated, type BackupRestored } from "./backupService";
export {
  runCreateBackup,
  runRestoreBackup,
  backupCreatedNotice,
  backupRestoredNotice,
  type BackupAction,
  type BackupFlowState,
  type RestoreFlowState,
} from "./backupFlows";
