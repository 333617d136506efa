// Why a book does not open, in the reader's own words. The libraries that read a book (the zip
// reader, the EPUB reader, the XML parser) say it in English and in their own terms ("End of
// central directory not found", "Failed to load package document"): the user is told what is wrong
// with the file, and the libraries' words go to the log only.
import { BookContentRefusal } from "./bookTextScan";

/** The longest name of a book's file that a message quotes. */
const MAX_QUOTED_NAME = 120;

const quoted = (name: string) => {
  // a name is the book's text: no line breaks or direction marks of its own reach the message
  const plain = name.replace(/[\p{Cc}\p{Cf}]/gu, "");
  return plain.length > MAX_QUOTED_NAME ? `${plain.slice(0, MAX_QUOTED_NAME)}…` : plain;
};

export const OPENING_REASONS = {
  empty: "o arquivo está vazio",
  notZip: "o arquivo não é um EPUB, que é um arquivo zip",
  damagedZip: "o arquivo está incompleto ou danificado; copie-o de novo da sua origem",
  noContainer: "falta o arquivo META-INF/container.xml, que indica o conteúdo do livro",
  noPackage: "o arquivo META-INF/container.xml não indica o documento do pacote do livro",
  missingPackage: (name: string) => `o documento do pacote que o livro indica (${quoted(name)}) não está no arquivo`,
  invalidXml: (name: string) => `o documento ${quoted(name)} do livro está danificado (não é um XML válido)`,
  incompletePackage: (name: string) => `o documento do pacote (${quoted(name)}) não tem metadados, manifesto e índice de leitura`,
  noSections: "o livro não tem nenhuma seção para exibir",
  unknown: "o arquivo está danificado ou não segue o formato EPUB",
} as const;

/** A book that the reader does not open, with the sentence the user is shown. */
export class BookOpeningError extends Error {
  constructor(reason: string) {
    super(`Não foi possível abrir este EPUB: ${reason}.`);
    this.name = "BookOpeningError";
  }
}

/**
 * The error an opening that failed is reported with: the reader's own refusals as they are, any
 * other failure (a library's, in its words) as the general sentence, its own text logged.
 */
export function openingErrorOf(error: unknown): Error {
  if (error instanceof BookOpeningError || error instanceof BookContentRefusal) return error;
  console.error("Não foi possível abrir o EPUB.", error);
  return new BookOpeningError(OPENING_REASONS.unknown);
}
