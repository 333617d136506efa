// The longest texts a stored record may hold, in UTF-16 code units: what a backup's manifest
// accepts. The manifest's checks read them from here, and so does everything that stores a
// record, so that nothing enters the library that a backup would refuse.

export const RECORD_TEXT_LIMITS = {
  bookFileName: 512,
  bookTitle: 2_000,
  bookAuthor: 1_000,
  highlightText: 10_000,
  highlightNote: 100_000,
  bookmarkLabel: 160,
  settingKey: 256,
  settingValue: 1_000_000,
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
