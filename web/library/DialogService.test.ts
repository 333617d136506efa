// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import { DialogService, backupRestoreConfirmation, bookRemovalConfirmation } from "./DialogService";

const REMOVAL_DETAIL =
  "A cópia interna, o progresso, as marcações e os comentários serão apagados. O arquivo EPUB original permanecerá no computador.";
const RESTORE_DETAIL =
  "A biblioteca local atual, seus progressos, favoritos, marcações, comentários e preferências serão substituídos.";

describe("messages", () => {
  it("puts the title between typographic quotes unchanged", () => {
    expect(bookRemovalConfirmation('O "Alienista"\nvol. 1').message).toBe(
      `Remover “O "Alienista"\nvol. 1” da biblioteca?\n\n${REMOVAL_DETAIL}`,
    );
  });

  it.each([
    { count: 1, words: "1 livro" },
    { count: 0, words: "0 livros" },
    { count: 2, words: "2 livros" },
  ])("counts $count books as $words", ({ count, words }) => {
    const createdAt = "2026-03-04T15:06:00.000Z";
    const date = new Intl.DateTimeFormat("pt-BR", { dateStyle: "medium", timeStyle: "short" }).format(
      new Date(createdAt),
    );
    expect(backupRestoreConfirmation(count, createdAt).message).toBe(
      `Restaurar o backup de ${date}?\n\nEle contém ${words}. ${RESTORE_DETAIL}`,
    );
  });
});

describe("inside the desktop host", () => {
  let bridge: SqlTestBridge;
  let answer: string;

  beforeEach(() => {
    vi.stubGlobal("location", { protocol: "lumenpage:" });
    bridge = createSqlTestBridge();
    bridge.handle("plugin:dialog|message", () => answer);
    bridge.install();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    bridge.close();
  });

  it("asks with a warning dialog and the two labels", async () => {
    answer = "Remover";
    await expect(new DialogService().confirmBookRemoval("Iracema")).resolves.toBe(true);
    expect(bridge.calls).toEqual([
      {
        name: "plugin:dialog|message",
        args: {
          message: bookRemovalConfirmation("Iracema").message,
          title: "Remover da biblioteca",
          kind: "warning",
          buttons: { OkCancelCustom: ["Remover", "Cancelar"] },
        },
      },
    ]);
  });

  it.each([
    { ask: (s: DialogService) => s.confirmBookRemoval("x"), pressed: "Remover", confirmed: true },
    { ask: (s: DialogService) => s.confirmBookRemoval("x"), pressed: "Cancelar", confirmed: false },
    { ask: (s: DialogService) => s.confirmBookRemoval("x"), pressed: "", confirmed: false },
    { ask: (s: DialogService) => s.confirmBookRemoval("x"), pressed: "Restaurar", confirmed: false },
    { ask: (s: DialogService) => s.confirmBackupRestore(3, "2026-01-01T00:00:00Z"), pressed: "Restaurar", confirmed: true },
    { ask: (s: DialogService) => s.confirmBackupRestore(3, "2026-01-01T00:00:00Z"), pressed: "Cancelar", confirmed: false },
  ])("answers $confirmed when $pressed is pressed", async ({ ask, pressed, confirmed }) => {
    answer = pressed;
    await expect(ask(new DialogService())).resolves.toBe(confirmed);
  });

  it("sends the restore dialog with its own title and labels", async () => {
    answer = "Restaurar";
    await new DialogService().confirmBackupRestore(1, "2026-01-01T00:00:00Z");
    expect(bridge.calls[0].args).toMatchObject({
      title: "Restaurar backup",
      kind: "warning",
      buttons: { OkCancelCustom: ["Restaurar", "Cancelar"] },
    });
  });

  it("rejects with the dialog service's error", async () => {
    bridge.handle("plugin:dialog|message", () => {
      throw "dialog failed";
    });
    await expect(new DialogService().confirmBookRemoval("x")).rejects.toBe("dialog failed");
  });
});

describe("outside the desktop host", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([true, false])("gives the browser box's answer %s for the same message", async (answer) => {
    const confirm = vi.fn(() => answer);
    vi.stubGlobal("confirm", confirm);
    await expect(new DialogService().confirmBookRemoval("Iracema")).resolves.toBe(answer);
    expect(confirm).toHaveBeenCalledWith(bookRemovalConfirmation("Iracema").message);
  });
});
