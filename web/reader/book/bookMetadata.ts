// What the library keeps of an opened book: title, authors and cover.
import type { BookMetadata, CoverImage } from "../../shared/types";
import { RECORD_TEXT_LIMITS, cutText } from "../../shared/recordLimits";

export const MAX_COVER_BYTES = 10_485_760;

export const COVER_MEDIA_TYPES: readonly CoverImage["mediaType"][] = [
  "image/avif",
  "image/gif",
  "image/jpeg",
  "image/png",
  "image/webp",
];

export function isCoverMediaType(value: string): value is CoverImage["mediaType"] {
  return (COVER_MEDIA_TYPES as readonly string[]).includes(value);
}

/** A text trimmed, or the first non-blank text of a map of texts (one per language). */
export function pickMetadataText(value: unknown): string | undefined {
  if (typeof value === "string") return value.trim() || undefined;
  if (value !== null && typeof value === "object") {
    for (const entry of Object.values(value)) {
      if (typeof entry === "string" && entry.trim()) return entry.trim();
    }
  }
  return undefined;
}

export function formatAuthors(value: unknown): string | undefined {
  const list: unknown[] = Array.isArray(value) ? value : [value];
  const names = list.flatMap((entry) => {
    if (typeof entry === "string") return entry.trim() ? [entry.trim()] : [];
    if (entry !== null && typeof entry === "object" && "name" in entry) {
      const name = pickMetadataText(entry.name);
      return name ? [name] : [];
    }
    return [];
  });
  return names.length ? names.join(", ") : undefined;
}

/** The cover as stored by the library, or nothing when the image is missing or unfit. */
export async function coverFromBlob(image: Blob | null | undefined): Promise<CoverImage | undefined> {
  if (!image || image.size === 0 || image.size > MAX_COVER_BYTES) return undefined;
  const mediaType = image.type.split(";")[0].toLowerCase();
  if (!isCoverMediaType(mediaType)) return undefined;
  return { bytes: new Uint8Array(await image.arrayBuffer()), mediaType };
}

export async function extractCover(view: { book?: { getCover?: () => Promise<Blob | null> } }): Promise<CoverImage | undefined> {
  try {
    const getCover = view.book?.getCover;
    if (typeof getCover !== "function") return undefined;
    return await coverFromBlob(await getCover.call(view.book));
  } catch (error) {
    console.warn("Não foi possível extrair a capa deste EPUB.", error);
    return undefined;
  }
}

export function buildBookMetadata(
  bookMetadata: { title?: unknown; author?: unknown } | null | undefined,
  fileName: string,
  cover: CoverImage | undefined,
): BookMetadata {
  // as long as the library keeps them: the header shows the title, and many authors join into one text
  const title = pickMetadataText(bookMetadata?.title) ?? fileName;
  const metadata: BookMetadata = { title: cutText(title, RECORD_TEXT_LIMITS.bookTitle) };
  const author = formatAuthors(bookMetadata?.author);
  if (author !== undefined) metadata.author = cutText(author, RECORD_TEXT_LIMITS.bookAuthor);
  if (cover !== undefined) metadata.cover = cover;
  return metadata;
}
