import { isDesktopHost, messageDialog } from "../platform";

const CANCEL_LABEL = "Cancelar";

interface Confirmation {
  title: string;
  message: string;
  confirmLabel: string;
}

export function bookRemovalConfirmation(title: string): Confirmation {
  return {
    title: "Remover da biblioteca",
    message:
      `Remover “${title}” da biblioteca?\n\n` +
      "A cópia interna, o progresso, as marcações e os comentários serão apagados. " +
      "O arquivo EPUB original permanecerá no computador.",
    confirmLabel: "Remover",
  };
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

const backupDateFormat = new Intl.DateTimeFormat("pt-BR", { dateStyle: "medium", timeStyle: "short" });

function formatBackupDate(createdAt: string): string {
  const date = new Date(createdAt);
  // a time that does not parse is shown as written rather than failing the question
  return Number.isNaN(date.getTime()) ? createdAt : backupDateFormat.format(date);
}

/** Asks the user to confirm the two operations that destroy data. */
export class DialogService {
  confirmBookRemoval(title: string): Promise<boolean> {
    return this.askConfirmation(bookRemovalConfirmation(title));
  }

  confirmBackupRestore(bookCount: number, createdAt: string): Promise<boolean> {
    return this.askConfirmation(backupRestoreConfirmation(bookCount, createdAt));
  }

  private async askConfirmation({ title, message, confirmLabel }: Confirmation): Promise<boolean> {
    if (!isDesktopHost()) return globalThis.confirm(message);
    const pressed = await messageDialog(message, {
      title,
      kind: "warning",
      buttons: { OkCancelCustom: [confirmLabel, CANCEL_LABEL] },
    });
    // only the confirming label is consent; any other way of closing the dialog is a no
    return pressed === confirmLabel;
  }
}
