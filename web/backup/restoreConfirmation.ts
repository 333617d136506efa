// The question asked before a restore replaces the library.
import type { Confirmation } from "../shared/types";

const backupDateFormat = new Intl.DateTimeFormat("pt-BR", { dateStyle: "medium", timeStyle: "short" });

function formatBackupDate(createdAt: string): string {
  const date = new Date(createdAt);
  // a time that does not parse is shown as written rather than failing the question
  return Number.isNaN(date.getTime()) ? createdAt : backupDateFormat.format(date);
}

export function backupRestoreConfirmation(bookCount: number, createdAt: string): Confirmation {
  return {
    title: "Restaurar backup",
    message:
      `Restaurar o backup de ${formatBackupDate(createdAt)}?\n\n` +
      `Ele contém ${bookCount} ${bookCount === 1 ? "livro" : "livros"}. ` +
      "A biblioteca local atual, seus progressos, favoritos, marcações, comentários e preferências serão substituídos.",
    confirmLabel: "Restaurar",
  };
}
