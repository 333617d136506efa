import { isDesktopHost, messageDialog } from "../platform";
import type { Confirmation, ConfirmationDialog } from "../shared/types";

const CANCEL_LABEL = "Cancelar";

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

/** Asks the user to confirm the operations that destroy data (the backup asks its own question). */
export class DialogService implements ConfirmationDialog {
  confirmBookRemoval(title: string): Promise<boolean> {
    return this.askConfirmation(bookRemovalConfirmation(title));
  }

  async askConfirmation({ title, message, confirmLabel }: Confirmation): Promise<boolean> {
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
