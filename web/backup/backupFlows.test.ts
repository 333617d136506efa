import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DialogService } from "../library";
import type { BackupAction } from "./backupFlows";
import type { ReaderPreferences } from "../shared/preferences";
import { PreferencesService } from "../shared/preferences";
import { backupCreatedNotice, backupRestoredNotice, runCreateBackup, runRestoreBackup, type RestoreFlowState } from "./backupFlows";
import { BackupRepository } from "./backupRepository";
import { BackupService } from "./backupService";
import { createTestHost, type TestHost } from "../test-support/testHost";
import { bookRecord, manifestValue } from "../test-support/manifestFixtures";
import { validateBackupManifest } from "./validateBackupManifest";

let host: TestHost;
let repository: BackupRepository;
let service: BackupService;

beforeEach(() => {
  host = createTestHost();
  vi.stubGlobal("location", { protocol: "lumenpage:" });
  repository = new BackupRepository();
  service = new BackupService(repository, new PreferencesService(), new DialogService());
});

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  host.close();
});

/** A manifest of `count` books, dark application theme. */
function manifestOf(count: number) {
  const manifest = manifestValue();
  manifest.data = {
    books: Array.from({ length: count }, (_, i) => bookRecord(`00000000-0000-4000-8000-00000000000${i}`, String(i).repeat(64))),
    readingPositions: [],
    annotations: [],
    bookmarks: [],
    settings: [],
  };
  return manifest;
}

interface Shell {
  state: { action: BackupAction; notice: string | null; banner: string | null; preferences: ReaderPreferences | null };
  log: string[];
  flow: RestoreFlowState;
}

function shell(refresh: () => Promise<void> = async () => {}): Shell {
  const state: Shell["state"] = { action: null, notice: "Backup criado com 1 livro.", banner: "Um erro antigo.", preferences: null };
  const log: string[] = [];
  return {
    state,
    log,
    flow: {
      getBackupAction: () => state.action,
      setBackupAction: (action) => void (log.push(`action ${action}`), (state.action = action)),
      setBackupNotice: (notice) => void (state.notice = notice),
      setErrorBanner: (banner) => void (state.banner = banner),
      setPreferences: (preferences) => void (log.push(`preferences ${preferences.appTheme}`), (state.preferences = preferences)),
      refreshLibrary: async () => {
        log.push("refresh");
        await refresh();
      },
    },
  };
}

describe("notices", () => {
  it.each([
    [0, "Backup criado com 0 livros.", "Backup restaurado: 0 livros recuperados."],
    [1, "Backup criado com 1 livro.", "Backup restaurado: 1 livro recuperado."],
    [2, "Backup criado com 2 livros.", "Backup restaurado: 2 livros recuperados."],
  ])("%i books", (count, created, restored) => {
    expect(backupCreatedNotice(count)).toBe(created);
    expect(backupRestoredNotice(count)).toBe(restored);
  });
});

describe("runCreateBackup", () => {
  it.each([0, 1, 3])("shows the notice of a backup of %i books", async (count) => {
    await repository.replaceData(validateBackupManifest(manifestOf(count)).data);
    host.answerDialogs(`${host.folder}/copia`);
    const { state, log, flow } = shell();
    await runCreateBackup(service, flow);
    expect(state).toMatchObject({ action: null, notice: backupCreatedNotice(count), banner: null });
    expect(log).toEqual(["action create", "action null"]);
  });

  it("clears the previous notice and banner and shows nothing when the dialog is cancelled", async () => {
    host.answerDialogs(null);
    const { state, flow } = shell();
    await runCreateBackup(service, flow);
    expect(state).toMatchObject({ action: null, notice: null, banner: null });
  });

  it("shows a failure in the banner", async () => {
    vi.stubGlobal("location", { protocol: "http:" });
    const { state, flow } = shell();
    await runCreateBackup(service, flow);
    expect(state).toMatchObject({
      action: null,
      notice: null,
      banner: "Não foi possível criar o backup. O backup local está disponível somente no aplicativo desktop.",
    });
  });

  it("does nothing while another backup action runs", async () => {
    host.answerDialogs(null);
    const { flow } = shell();
    const first = runCreateBackup(service, flow);
    await runRestoreBackup(service, flow);
    await runCreateBackup(service, flow);
    await first;
    expect(host.hostCalls()).toEqual(["plugin:dialog|save"]);
  });
});

describe("runRestoreBackup", () => {
  it.each([1, 2])("applies the preferences, reloads the library, then shows the notice for %i books", async (count) => {
    host.answerDialogs(host.writeBackup("b.lumenpage-backup", JSON.stringify(manifestOf(count))), "Restaurar");
    const { state, log, flow } = shell();
    await runRestoreBackup(service, flow);
    expect(log).toEqual(["action restore", "preferences dark", "refresh", "action null"]);
    expect(state).toMatchObject({ action: null, notice: backupRestoredNotice(count), banner: null });
    expect(state.preferences).toMatchObject({ appTheme: "dark" });
  });

  it("shows the reload's reason and no notice when the library cannot be reloaded", async () => {
    host.answerDialogs(host.writeBackup("b.lumenpage-backup", JSON.stringify(manifestOf(1))), "Restaurar");
    const { state, flow } = shell(async () => {
      throw new Error("database is locked");
    });
    await runRestoreBackup(service, flow);
    expect(state).toMatchObject({ action: null, notice: null, banner: "Não foi possível restaurar o backup. database is locked" });
  });

  it("shows the host's text when the file is refused", async () => {
    host.answerDialogs(`${host.folder}/b.txt`);
    const { state, flow } = shell();
    await runRestoreBackup(service, flow);
    expect(state).toMatchObject({ notice: null, banner: "Não foi possível restaurar o backup. Selecione um arquivo .lumenpage-backup." });
  });

  it("shows nothing when the confirmation is declined", async () => {
    host.answerDialogs(host.writeBackup("b.lumenpage-backup", JSON.stringify(manifestOf(1))), "Cancelar");
    const { state, log, flow } = shell();
    await runRestoreBackup(service, flow);
    expect(state).toMatchObject({ action: null, notice: null, banner: null, preferences: null });
    expect(log).toEqual(["action restore", "action null"]);
  });

  it("shows the desktop-only text outside the host", async () => {
    vi.stubGlobal("location", { protocol: "http:" });
    const { state, flow } = shell();
    await runRestoreBackup(service, flow);
    expect(state.banner).toBe("Não foi possível restaurar o backup. A restauração local está disponível somente no aplicativo desktop.");
  });
});
