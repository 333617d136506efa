export const EPUB_EXTENSION = ".epub";

/** Name and extensions of the native open dialog's filter. */
export const EPUB_DIALOG_FILTER = { name: "Livro EPUB", extensions: ["epub"] };

/** Accept list of the browser's file field. */
export const EPUB_ACCEPT = ".epub,application/epub+zip";

/** A picked file that cannot be a book; the message is the text for the user. */
export class InvalidEpubFileError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "InvalidEpubFileError";
  }
}

export function validateEpubFile(name: string, size: number): void {
  if (!name.toLocaleLowerCase().endsWith(EPUB_EXTENSION)) {
    throw new InvalidEpubFileError("Selecione um arquivo com a extensão .epub.");
  }
  if (size === 0) {
    throw new InvalidEpubFileError("O arquivo selecionado está vazio.");
  }
}

/** Last component of a path, cut at slashes and backslashes alike. */
export function getFileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

/** The book's first title: the file name without one final ".epub", in any case. */
export function titleFromFileName(name: string): string {
  return name.replace(/\.epub$/i, "");
}
