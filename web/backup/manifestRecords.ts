// Validators of each kind of record a backup carries, each checking its fields in a fixed order,
// with the text limits of the records' description. A field that the description gives a
// default (one added after backups were first written) takes it in a backup written before it.
import {
  isAnnotationColor,
  type Annotation,
  type Bookmark,
  type ReadingPositionRecord,
  type SettingRecord,
  type StoredBook,
} from "../shared/types";
import {
  ANNOTATION_RECORD,
  BOOK_RECORD,
  BOOKMARK_RECORD,
  READING_POSITION_RECORD,
  SETTING_RECORD,
  withDescribedDefaults,
  type StoredRecord,
} from "../shared/storedRecords";
import {
  COVER_PATH_PATTERN,
  SHA256_HEX_PATTERN,
  fail,
  isWholeNumber,
  optionalText,
  requireCfi,
  requireDate,
  requireObject,
  requireProgress,
  requireText,
  requireUuid,
  validateLocator,
  type JsonObject,
} from "./manifestFields";

const BOOK = BOOK_RECORD.fields;
const ANNOTATION = ANNOTATION_RECORD.fields;
const BOOKMARK = BOOKMARK_RECORD.fields;
const SETTING = SETTING_RECORD.fields;

const toSlashes = (path: string) => path.replaceAll("\\", "/");

/** The record as an object (else refused under its label), with the defaults of the fields it lacks. */
function recordOf<R>(described: StoredRecord<R>, value: unknown, label: string): JsonObject {
  return withDescribedDefaults(described, requireObject(value, label));
}

export function validateBackupBook(value: unknown): StoredBook {
  const record = recordOf(BOOK_RECORD, value, "Um livro do backup");
  const id = requireUuid(record.id, "Identificador do livro");

  const storedPath = toSlashes(requireText(record.storedPath, "Caminho interno do livro", BOOK.storedPath.limit));
  if (storedPath !== `library/${id}.epub`) fail("O backup contém um caminho de livro não gerenciado.");

  const rawCover = optionalText(record.coverPath, "Caminho da capa", BOOK.coverPath.limit);
  const coverPath = rawCover === null ? null : toSlashes(rawCover);
  if (coverPath !== null) {
    const match = COVER_PATH_PATTERN.exec(coverPath);
    if (!match || match[1].toLowerCase() !== id.toLowerCase()) {
      fail("O backup contém um caminho de capa não gerenciado.");
    }
  }

  const fileHash = requireText(record.fileHash, "Hash do livro", BOOK.fileHash.limit);
  if (!SHA256_HEX_PATTERN.test(fileHash)) fail("O backup contém um hash de livro inválido.");
  if (!isWholeNumber(record.fileSize, 1)) fail("O backup contém um tamanho de livro inválido.");
  if (typeof record.isFavorite !== "boolean") fail("O estado de favorito do backup é inválido.");

  const fileName = requireText(record.fileName, "Nome do arquivo do livro", BOOK.fileName.limit);
  const title = requireText(record.title, "Título do livro", BOOK.title.limit);
  const author = optionalText(record.author, "Autor do livro", BOOK.author.limit);
  const addedAt = requireDate(record.addedAt, "Data de adição do livro");
  const lastOpenedAt = record.lastOpenedAt === null ? null : requireDate(record.lastOpenedAt, "Data de abertura do livro");

  return {
    id,
    fileName,
    storedPath,
    fileHash: fileHash.toLowerCase(),
    fileSize: record.fileSize,
    title,
    author,
    coverPath,
    isFavorite: record.isFavorite,
    addedAt,
    lastOpenedAt,
  };
}

// Progress is kept twice (in the locator and in its own column); both must say the same.
const PROGRESS_TOLERANCE = 2 ** -52;

export function validateBackupReadingPosition(value: unknown): ReadingPositionRecord {
  const record = recordOf(READING_POSITION_RECORD, value, "Uma posição de leitura");
  const locator = validateLocator(record.locator, "Posição de leitura");
  const progress = requireProgress(record.progress, "Progresso de leitura");
  if (Math.abs(locator.progress - progress) > PROGRESS_TOLERANCE) {
    fail("O backup contém valores divergentes de progresso.");
  }
  const bookId = requireUuid(record.bookId, "Livro da posição de leitura");
  const updatedAt = requireDate(record.updatedAt, "Data da posição de leitura");
  return { bookId, locator, progress, updatedAt };
}

export function validateBackupAnnotation(value: unknown): Annotation {
  const record = recordOf(ANNOTATION_RECORD, value, "Uma marcação");
  const sectionIndex = record.sectionIndex;
  if (!isWholeNumber(sectionIndex, 0)) fail("O backup contém uma seção de marcação inválida.");
  const color = record.color;
  if (!isAnnotationColor(color)) fail("O backup contém uma cor de marcação inválida.");
  const id = requireUuid(record.id, "Identificador da marcação");
  const bookId = requireUuid(record.bookId, "Livro da marcação");
  const cfi = requireCfi(record.cfi, "Posição da marcação");
  const selectedText = requireText(record.selectedText, "Texto da marcação", ANNOTATION.selectedText.limit);
  const note = optionalText(record.note, "Comentário da marcação", ANNOTATION.note.limit);
  const createdAt = requireDate(record.createdAt, "Data de criação da marcação");
  const updatedAt = requireDate(record.updatedAt, "Data de atualização da marcação");
  return { id, bookId, cfi, sectionIndex, selectedText, color, note, createdAt, updatedAt };
}

export function validateBackupBookmark(value: unknown): Bookmark {
  const record = recordOf(BOOKMARK_RECORD, value, "Um marcador");
  const id = requireUuid(record.id, "Identificador do marcador");
  const bookId = requireUuid(record.bookId, "Livro do marcador");
  const cfi = requireCfi(record.cfi, "Posição do marcador");
  const progress = requireProgress(record.progress, "Progresso do marcador");
  const label = requireText(record.label, "Título do marcador", BOOKMARK.label.limit);
  const createdAt = requireDate(record.createdAt, "Data de criação do marcador");
  const updatedAt = requireDate(record.updatedAt, "Data de atualização do marcador");
  return { id, bookId, cfi, progress, label, createdAt, updatedAt };
}

function isJsonText(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

export function validateBackupSetting(value: unknown): SettingRecord {
  const record = recordOf(SETTING_RECORD, value, "Uma configuração");
  const valueJson = requireText(record.valueJson, "Valor da configuração", SETTING.valueJson.limit);
  if (!isJsonText(valueJson)) fail("O backup contém uma configuração inválida.");
  const key = requireText(record.key, "Chave da configuração", SETTING.key.limit);
  const updatedAt = requireDate(record.updatedAt, "Data da configuração");
  return { key, valueJson, updatedAt };
}
