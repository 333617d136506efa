// The host's backup commands; every file of a backup is handled there.
import { invokeHostCommand } from "../platform";

export async function createLocalBackup(destinationPath: string, manifestJson: string): Promise<void> {
  await invokeHostCommand("create_local_backup", destinationPath, manifestJson);
}

/** Verifies the whole archive and answers its manifest text exactly as stored. */
export function inspectLocalBackup(sourcePath: string): Promise<unknown> {
  return invokeHostCommand<unknown>("inspect_local_backup", sourcePath);
}

/**
 * Unpacks and verifies the archive's files into a staging folder and answers its name; the library
 * is not touched yet. The host refuses when the stored manifest differs from the text.
 */
export async function restoreLocalBackupFiles(sourcePath: string, expectedManifestJson: string): Promise<string> {
  const staging = await invokeHostCommand<unknown>("restore_local_backup_files", sourcePath, expectedManifestJson);
  if (typeof staging !== "string") throw new Error("A restauração não recebeu a pasta preparada.");
  return staging;
}

/**
 * Puts the staged library in place when the rows were committed with its record (and clears the
 * record); without a record, removes the staging folder.
 */
export async function completeLocalBackupRestore(): Promise<void> {
  await invokeHostCommand("complete_local_backup_restore");
}
