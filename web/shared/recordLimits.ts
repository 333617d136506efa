// The longest texts the page cuts a stored record's texts to, in UTF-16 code units: the limits of
// the records' description (storedRecords.json), which a backup's manifest also checks, so that
// nothing enters the library that a backup would refuse.
import { ANNOTATION_RECORD, BOOK_RECORD, BOOKMARK_RECORD } from "./storedRecords";

export const RECORD_TEXT_LIMITS = {
  bookFileName: BOOK_RECORD.fields.fileName.limit,
  bookTitle: BOOK_RECORD.fields.title.limit,
  bookAuthor: BOOK_RECORD.fields.author.limit,
  highlightText: ANNOTATION_RECORD.fields.selectedText.limit,
  bookmarkLabel: BOOKMARK_RECORD.fields.label.limit,
} as const;

/**
 * The text's first `limit` code units, one fewer when the cut would split a surrogate pair: half a
 * pair is no valid Unicode, and the host refuses a request that holds one.
 */
export function cutText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit);
}
