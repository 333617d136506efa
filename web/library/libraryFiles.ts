import type { CoverImage } from "../shared/types";
import { invokeHostBytesCommand } from "../platform";

/** The library folder, relative to the application's local data folder. */
export const LIBRARY_FOLDER = "library";

export const COVER_EXTENSIONS = ["avif", "gif", "jpg", "jpeg", "png", "webp"] as const;

export const COVER_EXTENSION_BY_MEDIA_TYPE: Record<CoverImage["mediaType"], string> = {
  "image/avif": "avif",
  "image/gif": "gif",
  "image/jpeg": "jpg",
  "image/png": "png",
  "image/webp": "webp",
};

const MEDIA_TYPE_BY_EXTENSION: Record<string, string> = {
  avif: "image/avif",
  gif: "image/gif",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  png: "image/png",
  webp: "image/webp",
};

export function getImageMediaType(path: string): string {
  const dot = path.lastIndexOf(".");
  const extension = dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
  return MEDIA_TYPE_BY_EXTENSION[extension] ?? "application/octet-stream";
}

export function bookPathFor(bookId: string): string {
  return `${LIBRARY_FOLDER}/${bookId}.epub`;
}

/**
 * The bare file name of a stored path of the library ("library/<name>" or
 * "library/covers/<name>"); the host picks the folder from the name's extension.
 */
export function libraryFileNameOf(storedPath: string): string {
  const parts = storedPath.replace(/\\/g, "/").split("/");
  const isBookPath = parts.length === 2 && parts[0] === LIBRARY_FOLDER;
  const isCoverPath = parts.length === 3 && parts[0] === LIBRARY_FOLDER && parts[1] === "covers";
  const name = parts[parts.length - 1];
  if ((!isBookPath && !isCoverPath) || name === "") {
    throw new Error("O arquivo não pertence à biblioteca local.");
  }
  return name;
}

/** The file's bytes; `expectedBytes` (a book's recorded size) lets them be decoded into one exact buffer. */
export async function readLibraryFile(storedPath: string, expectedBytes?: number): Promise<Uint8Array> {
  const fileName = libraryFileNameOf(storedPath);
  return invokeHostBytesCommand("read_library_file", [fileName], { expectedBytes });
}
