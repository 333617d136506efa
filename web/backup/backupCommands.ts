// The host's three backup commands; every file of a backup is handled there.
import { invokeCommand } from "../platform";

export async function createLocalBackup(destinationPath: string, manifestJson: string): Promise<void> {
  await invokeCommand("create_local_backup", { destinationPath, manifestJson });
}

/** Verifies the whole archive and answers its manifest text exactly as stored. */
export function inspectLocalBackup(sourcePath: string): Promise<unknown> {
  return invokeCommand<unknown>("inspect_local_backup", { sourcePath });
}

/** Replaces the library folder; the host refuses when the stored manifest differs from the text. */
export async function restoreLocalBackupFiles(sourcePath: string, expectedManifestJson: string): Promise<void> {
  await invokeCommand("restore_local_backup_files", { sourcePath, expectedManifestJson });
}
