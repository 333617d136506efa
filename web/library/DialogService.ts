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

/** Asked before a book is opened again whose showing ended the page twice. */
export function unshownBookConfirmation(title: string): Confirmation {
  return {
    title: "Abrir livro",
    message:
      `Não foi possível exibir “${title}” nas últimas vezes em que ele foi aberto.\n\n` +
      "Abri-lo de novo pode travar a janela por alguns segundos, até a biblioteca ser reaberta.",
    confirmLabel: "Abrir mesmo assim",
  };
}

/**
 * Asks the user to confirm the operations that destroy data (the backup asks its own question)
 * and the opening of a book that could not be shown.
 */
export class DialogService implements ConfirmationDialog {
  confirmBookRemoval(title: string): Promise<boolean> {
    return this.askConfirmation(bookRemovalConfirmation(title));
  }

  confirmUnshownBookOpening(title: string): Promise<boolean> {
    return this.askConfirmation(unshownBookConfirmation(title));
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
