import type { Book, BookId, BookMetadata, PickedFile, ReadingLocator } from "../shared/types";
import { BaseDirectory, invokeHostCommand, isDesktopHost, mkdir, remove, writeFile } from "../platform";
import type { LibraryRepository } from "../persistence";
import { isBoundedCfi, isValidProgress } from "../shared/readingLocator";
import { RECORD_TEXT_LIMITS, cutText } from "../shared/recordLimits";
import { titleFromFileName } from "./epubFile";
import { withStatedDirection } from "../shared/textDirection";
import { computeFileHash } from "./fileHash";
import {
  COVER_EXTENSIONS,
  COVER_EXTENSION_BY_MEDIA_TYPE,
  LIBRARY_FOLDER,
  bookPathFor,
  getImageMediaType,
  readLibraryFile,
} from "./libraryFiles";

export { EpubPicker } from "./EpubPicker";

export interface ImportResult {
  book: Book | null;
  /** True only when this import wrote a new book file and row. */
  created: boolean;
}

export interface RemoveBookResult {
  /** True when every file removal succeeded. */
  cleanupComplete: boolean;
}

const DESKTOP_ONLY = "A biblioteca persistente está disponível somente no aplicativo desktop.";
const IN_LIBRARY = { baseDir: BaseDirectory.AppLocalData };

const now = () => new Date().toISOString();

/**
 * A book's texts as stored: cut to what a backup accepts, at a character's boundary, so that one
 * book with a title of thousands of characters cannot keep the library from being backed up. A
 * title left blank (a file named ".epub") is the file's name.
 */
function storedTexts(fileName: string, title: string, author: string | null | undefined) {
  const storedTitle = title.trim() ? title : fileName;
  return {
    fileName: cutText(fileName, RECORD_TEXT_LIMITS.bookFileName),
    title: cutText(storedTitle, RECORD_TEXT_LIMITS.bookTitle),
    author: author?.trim() ? cutText(author, RECORD_TEXT_LIMITS.bookAuthor) : null,
  };
}
const withSlashes = (path: string) => path.replace(/\\/g, "/");

/** The shell's one way to the library: catalogue rows, managed book and cover files, positions. */
export class LibraryService {
  constructor(readonly repository: LibraryRepository) {}

  async listBooks(): Promise<Book[]> {
    if (!isDesktopHost()) return [];
    return this.repository.listBooks();
  }

  async importBook(file: PickedFile): Promise<ImportResult> {
    // outside the host the shell opens the file as a preview; nothing is kept
    if (!isDesktopHost()) return { book: null, created: false };

    const fileHash = await computeFileHash(file);
    const existing = await this.repository.findBookByHash(fileHash);
    if (existing) return { book: existing, created: false };

    const id = crypto.randomUUID();
    const texts = storedTexts(file.name, titleFromFileName(file.name), null);
    const book: Book = {
      id,
      fileName: texts.fileName,
      storedPath: bookPathFor(id),
      fileHash,
      fileSize: file.bytes.length,
      title: texts.title,
      author: null,
      coverPath: null,
      isFavorite: false,
      addedAt: now(),
      lastOpenedAt: null,
      readingProgress: null,
    };

    await mkdir(LIBRARY_FOLDER, { ...IN_LIBRARY, recursive: true });
    await writeFile(book.storedPath, file.bytes, IN_LIBRARY);
    try {
      await this.repository.addBook(book);
    } catch (error) {
      // a file without its row would never be listed nor removed
      await remove(book.storedPath, IN_LIBRARY).catch(() => undefined);
      throw error;
    }
    return { book, created: true };
  }

  /** Undoes an import whose first opening failed; a book that was already there is never touched. */
  async discardImport(result: ImportResult): Promise<void> {
    if (!result.created || !result.book || !isDesktopHost()) return;
    await this.repository.deleteBook(result.book.id);
    await remove(result.book.storedPath, IN_LIBRARY).catch(() => undefined);
  }

  async removeBook(book: Book): Promise<RemoveBookResult> {
    if (!isDesktopHost()) throw new Error(DESKTOP_ONLY);

    // a record whose paths point outside the managed library is never acted upon
    const storedPath = withSlashes(book.storedPath);
    if (storedPath !== bookPathFor(book.id)) {
      throw new Error("O arquivo do livro não pertence à biblioteca gerenciada.");
    }
    const coverPath = book.coverPath ? withSlashes(book.coverPath) : null;
    if (coverPath) {
      const allowed = COVER_EXTENSIONS.map((extension) => `${LIBRARY_FOLDER}/covers/${book.id}.${extension}`);
      if (!allowed.includes(coverPath.toLocaleLowerCase())) {
        throw new Error("A capa do livro não pertence à biblioteca gerenciada.");
      }
    }

    await this.repository.deleteBook(book.id);

    // the checked paths, with "/": a backslash is no separator for the host's file service
    const removals = [remove(storedPath, IN_LIBRARY)];
    if (coverPath) removals.push(remove(coverPath, IN_LIBRARY));
    const outcomes = await Promise.allSettled(removals);
    return { cleanupComplete: outcomes.every((outcome) => outcome.status === "fulfilled") };
  }

  async readBook(book: Book): Promise<PickedFile> {
    if (!isDesktopHost()) throw new Error(DESKTOP_ONLY);
    const bytes = await readLibraryFile(book.storedPath, book.fileSize);
    if (bytes.length === 0) throw new Error("A cópia local deste livro está vazia.");
    return { name: book.fileName, bytes };
  }

  /** Stores the cover the reader found and the book's metadata after a successful opening. */
  async finishOpening(book: Book, metadata: BookMetadata): Promise<void> {
    let coverPath = book.coverPath;
    if (metadata.cover && isDesktopHost()) {
      const extension = COVER_EXTENSION_BY_MEDIA_TYPE[metadata.cover.mediaType];
      coverPath = await invokeHostCommand<string>("write_library_cover", book.id, extension, metadata.cover.bytes);
    }
    // the record carries the direction the book states, which a card draws by its letters
    const { title, author } = storedTexts(
      book.fileName,
      withStatedDirection(metadata.title, metadata.titleDir),
      metadata.author === undefined ? undefined : withStatedDirection(metadata.author, metadata.authorDir),
    );
    await this.repository.updateBookMetadata(book.id, author === null ? { title } : { title, author }, coverPath, now());
  }

  /** An object URL of the book's cover, or null; the caller revokes it. */
  async createCoverUrl(book: Book): Promise<string | null> {
    if (!book.coverPath || !isDesktopHost()) return null;
    try {
      const bytes = await readLibraryFile(book.coverPath);
      if (bytes.length === 0) return null;
      const blob = new Blob([bytes as BlobPart], { type: getImageMediaType(book.coverPath) });
      return URL.createObjectURL(blob);
    } catch {
      // a missing or refused cover simply shows no image
      return null;
    }
  }

  setFavorite(bookId: BookId, value: boolean): Promise<void> {
    return this.repository.setFavorite(bookId, value);
  }

  getReadingPosition(bookId: BookId): Promise<ReadingLocator | null> {
    return this.repository.getReadingPosition(bookId);
  }

  /**
   * Stores the position; one that a backup would refuse (a CFI past its limit, as in a book whose
   * spine ids are thousands of characters long) is left unstored, and reading goes on.
   */
  async saveReadingPosition(bookId: BookId, locator: ReadingLocator): Promise<void> {
    if (!isBoundedCfi(locator.value) || !isValidProgress(locator.progress)) {
      console.warn("A posição de leitura não foi salva: um backup não a aceitaria.", String(locator.value).length);
      return;
    }
    await this.repository.saveReadingPosition(bookId, locator, now());
  }
}
