import { describe, expect, it } from "vitest";
import { backupRestoreConfirmation } from "./restoreConfirmation";

const RESTORE_DETAIL =
  "A biblioteca local atual, seus progressos, favoritos, marcações, comentários e preferências serão substituídos.";

describe("backupRestoreConfirmation", () => {
  it.each([
    { count: 1, words: "1 livro" },
    { count: 0, words: "0 livros" },
    { count: 2, words: "2 livros" },
  ])("counts $count books as $words", ({ count, words }) => {
    const createdAt = "2026-03-04T15:06:00.000Z";
    const date = new Intl.DateTimeFormat("pt-BR", { dateStyle: "medium", timeStyle: "short" }).format(
      new Date(createdAt),
    );
    expect(backupRestoreConfirmation(count, createdAt)).toEqual({
      title: "Restaurar backup",
      message: `Restaurar o backup de ${date}?\n\nEle contém ${words}. ${RESTORE_DETAIL}`,
      confirmLabel: "Restaurar",
    });
  });

  it("shows a date that does not parse as written", () => {
    expect(backupRestoreConfirmation(2, "ontem").message).toMatch(/^Restaurar o backup de ontem\?/);
  });
});
