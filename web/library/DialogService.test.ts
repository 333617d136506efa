// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import { DialogService, bookRemovalConfirmation } from "./DialogService";

const REMOVAL_DETAIL =
  "A cópia interna, o progresso, as marcações e os comentários serão apagados. O arquivo EPUB original permanecerá no computador.";

const OTHER_QUESTION = { title: "Restaurar backup", message: "Substituir?", confirmLabel: "Restaurar" };

describe("messages", () => {
  it("puts the title between typographic quotes unchanged", () => {
    expect(bookRemovalConfirmation('O "Alienista"\nvol. 1').message).toBe(
      `Remover “O "Alienista"\nvol. 1” da biblioteca?\n\n${REMOVAL_DETAIL}`,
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
    { ask: (s: DialogService) => s.askConfirmation(OTHER_QUESTION), pressed: "Restaurar", confirmed: true },
    { ask: (s: DialogService) => s.confirmUnshownBookOpening("x"), pressed: "Abrir mesmo assim", confirmed: true },
    { ask: (s: DialogService) => s.confirmUnshownBookOpening("x"), pressed: "Cancelar", confirmed: false },
    { ask: (s: DialogService) => s.askConfirmation(OTHER_QUESTION), pressed: "Cancelar", confirmed: false },
  ])("answers $confirmed when $pressed is pressed", async ({ ask, pressed, confirmed }) => {
    answer = pressed;
    await expect(ask(new DialogService())).resolves.toBe(confirmed);
  });

  it("sends another question with its own title and labels", async () => {
    answer = "Restaurar";
    await new DialogService().askConfirmation(OTHER_QUESTION);
    expect(bridge.calls[0].args).toMatchObject({
      message: "Substituir?",
      title: "Restaurar backup",
      kind: "warning",
      buttons: { OkCancelCustom: ["Restaurar", "Cancelar"] },
    });
  });

  it("asks before opening a book that could not be shown, naming it", async () => {
    answer = "Abrir mesmo assim";
    await new DialogService().confirmUnshownBookOpening("Iracema");
    expect(bridge.calls[0].args).toEqual({
      message:
        "Não foi possível exibir “Iracema” nas últimas vezes em que ele foi aberto.\n\n" +
        "Abri-lo de novo pode travar a janela por alguns segundos, até a biblioteca ser reaberta.",
      title: "Abrir livro",
      kind: "warning",
      buttons: { OkCancelCustom: ["Abrir mesmo assim", "Cancelar"] },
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
