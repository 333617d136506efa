// How a name that the book's documents use finds its entry in the zip. The EPUB rules compare
// names exactly and then as the same text in Unicode NFC, since a book made on one system may
// spell "ação" composed in its package and decomposed in its zip. A name that differs from an
// entry's only in letter case finds it too, when no other entry has that spelling: a book made on
// a file system that ignores case reads there as its maker saw it. A name two entries could be
// finds neither, and its section says that its file is not in the book.

const composed = (name: string) => name.normalize("NFC");
const folded = (name: string) => name.normalize("NFC").toLowerCase().normalize("NFC");

export class EntryNames<T extends { filename: string }> {
  private readonly exact = new Map<string, T>();
  /** Built at the first name not found exactly; null marks a spelling two entries share. */
  private loose: { composed: Map<string, T | null>; folded: Map<string, T | null> } | null = null;

  constructor(entries: Iterable<T>) {
    for (const entry of entries) if (!this.exact.has(entry.filename)) this.exact.set(entry.filename, entry);
  }

  find(name: string): T | undefined {
    const exact = this.exact.get(name);
    if (exact) return exact;
    const loose = (this.loose ??= this.index());
    return loose.composed.get(composed(name)) ?? loose.folded.get(folded(name)) ?? undefined;
  }

  private index() {
    const index = { composed: new Map<string, T | null>(), folded: new Map<string, T | null>() };
    for (const entry of this.exact.values()) {
      for (const [map, key] of [
        [index.composed, composed(entry.filename)],
        [index.folded, folded(entry.filename)],
      ] as const) {
        const known = map.get(key);
        map.set(key, known === undefined ? entry : null);
      }
    }
    return index;
  }
}

const ROOT = "https://invalid.invalid/";

/**
 * The name in the zip that `href`, written in the book's document at `base`, stands for, as the
 * EPUB reader resolves it; null for an address outside the book.
 */
export function resolveEntryName(href: string, base: string): string | null {
  try {
    const url = new URL(href.replace(/%2c/, ","), ROOT + base);
    url.search = "";
    return url.href.startsWith(ROOT) ? decodeURI(url.href.slice(ROOT.length)) : null;
  } catch {
    return null;
  }
}
