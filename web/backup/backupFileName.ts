// Names of backup files.
import { BACKUP_EXTENSION } from "./manifestTypes";

/** "lumenpage-backup-YYYY-MM-DD.lumenpage-backup", dated by today's date in UTC. */
export function defaultBackupFileName(now: Date = new Date()): string {
  return `lumenpage-backup-${now.toISOString().slice(0, 10)}.${BACKUP_EXTENSION}`;
}

export function ensureBackupExtension(path: string): string {
  return path.toLowerCase().endsWith(`.${BACKUP_EXTENSION}`) ? path : `${path}.${BACKUP_EXTENSION}`;
}
