import { describe, expect, it } from "vitest";
import { defaultBackupFileName, ensureBackupExtension } from "./backupFileName";

describe("backup file names", () => {
  it("names the default file after today's date in UTC", () => {
    expect(defaultBackupFileName(new Date("2025-03-09T23:59:59.999Z"))).toBe("lumenpage-backup-2025-03-09.lumenpage-backup");
    expect(defaultBackupFileName()).toMatch(/^lumenpage-backup-\d{4}-\d{2}-\d{2}\.lumenpage-backup$/);
  });

  it.each([
    ["already has the extension", "/tmp/a.lumenpage-backup", "/tmp/a.lumenpage-backup"],
    ["extension in capitals", "/tmp/A.LUMENPAGE-BACKUP", "/tmp/A.LUMENPAGE-BACKUP"],
    ["another extension", "/tmp/a.bak", "/tmp/a.bak.lumenpage-backup"],
    ["no extension", "/tmp/backup", "/tmp/backup.lumenpage-backup"],
    ["extension without the dot", "/tmp/alumenpage-backup", "/tmp/alumenpage-backup.lumenpage-backup"],
  ])("%s", (_name, path, expected) => {
    expect(ensureBackupExtension(path)).toBe(expected);
  });
});
