// The book's language as the reader uses it: a tag no locale can be made of (a converter in a C
// locale writes "C") is no language, and a book in a language written right to left that states
// no page progression progresses right to left.

export type PageProgression = "ltr" | "rtl";

interface LanguageBook {
  metadata?: { language?: unknown } | null;
  /** The page progression the package states. */
  dir?: unknown;
}

// Scripts written right to left, for an engine whose locales tell no direction of their own.
const RTL_SCRIPTS = new Set(["Adlm", "Arab", "Aran", "Hebr", "Mand", "Mend", "Nkoo", "Rohg", "Samr", "Syrc", "Thaa", "Yezi"]);

/** The tag in its canonical form, or null when it is no language tag. */
export function usableLanguage(tag: unknown): string | null {
  if (typeof tag !== "string" || !tag.trim()) return null;
  try {
    return Intl.getCanonicalLocales(tag.trim())[0] ?? null;
  } catch {
    return null;
  }
}

/** The direction the language's script is written in; undefined when it cannot be told. */
export function languageDirection(tag: string): PageProgression | undefined {
  try {
    const locale = new Intl.Locale(tag) as Intl.Locale & {
      getTextInfo?: () => { direction?: string };
      textInfo?: { direction?: string };
    };
    // a script the tag names decides ("az-Arab"); else the language's own
    if (locale.script !== undefined) return RTL_SCRIPTS.has(locale.script) ? "rtl" : "ltr";
    const direction = (locale.getTextInfo?.() ?? locale.textInfo)?.direction;
    if (direction === "rtl" || direction === "ltr") return direction;
    const { script } = locale.maximize();
    return script === undefined ? undefined : RTL_SCRIPTS.has(script) ? "rtl" : "ltr";
  } catch {
    return undefined;
  }
}

/**
 * Leaves the book's metadata only the language tags that can be used (none at all when none
 * can), and gives a book that states no page progression that of its first language.
 */
export function settleBookLanguage(book: LanguageBook): void {
  const { metadata } = book;
  let languages: string[] = [];
  if (metadata && "language" in metadata) {
    const stated = metadata.language;
    languages = (Array.isArray(stated) ? stated : [stated]).flatMap((tag) => usableLanguage(tag) ?? []);
    if (languages.length === 0) delete metadata.language;
    else metadata.language = Array.isArray(stated) ? languages : languages[0];
  }
  if (book.dir === "rtl" || book.dir === "ltr") return;
  if (languages[0] !== undefined && languageDirection(languages[0]) === "rtl") book.dir = "rtl";
}

/** The way the book's pages progress: right to left only when the book says so or its language does. */
export const pageProgressionOf = (book: LanguageBook): PageProgression => (book.dir === "rtl" ? "rtl" : "ltr");
