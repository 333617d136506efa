// What the library's search reads of each section: a quick look at the section's text decides
// whether its document is built at all, and in a document that is built, only the stretches of
// text around each place that may match are handed to the library's matcher. The matches, their
// CFIs, excerpts and marks stay the library's own: each stretch holds whole text nodes, those the
// matcher would read there in the whole document, and every match lies inside one stretch.
import { MatchKeys, matchKeysFor } from "./matchKeys";
import { readMarkupText, type EntityDecoder } from "./markupText";
import type { SearchPacer } from "./searchPacer";

/** A section as the search reads it. */
export interface SearchableSection {
  createDocument?: () => Promise<Document>;
  /** The markup the section's document is parsed from as XML, or null when it is built otherwise. */
  loadMarkup?: () => Promise<string | null>;
  /** The section's document built from the markup `loadMarkup` gave. */
  documentOf?: (markup: string) => Promise<Document>;
}

/** What the library's matcher reads of one section at a time: the document, or a range of it. */
export interface SearchPart {
  doc: Document;
  range?: Range;
}

/** How one search reads: its pacer, whether it is over, and how many more matches it takes. */
export interface ReadingRules {
  pacer: SearchPacer;
  stopped: () => boolean;
  /** The matches after which the search stops asking for more (its limit and one). */
  wanted: () => number;
}

type MatchCount = (doc: Document, range: Range) => number;

/**
 * Counts the library's matches in a range with the library's own matcher, as its view makes it
 * (its language object stands for the engine's language, as an empty one does).
 */
async function matchCounter(query: string): Promise<MatchCount> {
  const [{ searchMatcher }, { textWalker }] = await Promise.all([import("foliate-js/search.js"), import("foliate-js/text-walker.js")]);
  const matcher = searchMatcher(textWalker, { defaultLocale: {}, matchCase: false, matchDiacritics: false, matchWholeWords: false });
  return (doc, range) => {
    let count = 0;
    for (const _match of matcher(doc, query, range)) count += 1;
    return count;
  };
}

interface SectionKey {
  lang: string | undefined;
  key: string;
}

/** The most characters of section keys kept while a book is open. */
const MAX_KEPT_KEY_LENGTH = 48 * 1024 * 1024;
/** The texts one key is made of at a time, so that no one step holds the page. */
const KEY_PIECE_LENGTH = 256 * 1024;

const SHOWN = 1 | 4 | 8; // elements, text and CDATA, as the library's text walker
const acceptNode = (node: Node): number => {
  if (node.nodeType !== 1) return 1;
  const name = (node as Element).tagName.toLowerCase();
  return name === "script" || name === "style" ? 2 : 3;
};

const entityTexts = new Map<string, string | null>();

/** An HTML entity's text, read by the engine's own HTML parser (no script runs in it). */
const decodeEntity: EntityDecoder = (name) => {
  if (!entityTexts.has(name)) {
    const reference = `&${name};`;
    const text = new DOMParser().parseFromString(`<!doctype html><body>${reference}`, "text/html").body.textContent ?? reference;
    entityTexts.set(name, text === reference ? null : text);
  }
  return entityTexts.get(name) ?? null;
};

/** The index where `text` can be cut near `at` without parting a character from its marks or a pair. */
function cutPoint(text: string, at: number): number {
  while (at < text.length && /[\p{M}\udc00-\udfff]/u.test(text[at])) at += 1;
  return at;
}

async function keyOf(keys: MatchKeys, text: string, pacer: SearchPacer): Promise<string> {
  const pieces: string[] = [];
  for (let at = 0; at < text.length; ) {
    const end = cutPoint(text, Math.min(text.length, at + KEY_PIECE_LENGTH));
    pieces.push(keys.key(text.slice(at, end)));
    at = end;
    await pacer.breathe();
  }
  return pieces.join("");
}

/** The first and the last grapheme of the query: whether the key leaves them out. */
function unkeyedEnds(keys: MatchKeys, query: string, lang: string | undefined): { first: boolean; last: boolean } {
  let segmenter: Intl.Segmenter;
  try {
    segmenter = new Intl.Segmenter(lang, { granularity: "grapheme" });
  } catch {
    segmenter = new Intl.Segmenter("en", { granularity: "grapheme" });
  }
  const graphemes = Array.from(segmenter.segment(query), ({ segment }) => segment);
  return { first: keys.key(graphemes[0] ?? "") === "", last: keys.key(graphemes.at(-1) ?? "") === "" };
}

/** The sections' keys of one open book, kept while it is open. */
export class SearchScope {
  private readonly keys = new Map<number, SectionKey | null>();
  private keptLength = 0;

  constructor(private readonly sections: () => readonly SearchableSection[] | undefined) {}

  /**
   * What the search of `query` reads in each section, for the library's search: nothing of a
   * section whose key cannot hold the query's. `stopped` ends the reading of a section early once
   * the search is over.
   */
  partsFor(query: string, { pacer, stopped, wanted }: ReadingRules): (index: number) => AsyncGenerator<SearchPart> {
    const sections = this.sections;
    const sectionKey = (index: number, section: SearchableSection) => this.sectionKey(index, section, pacer);
    return async function* (index: number) {
      const section = sections()?.[index];
      if (!section?.createDocument) return;
      const { known, markup } = await sectionKey(index, section);
      if (stopped()) return;
      if (known) {
        const key = matchKeysFor(known.lang).key(query);
        if (key && !known.key.includes(key)) return;
      }
      // the markup just read is not read again
      const building = markup !== null && section.documentOf ? section.documentOf(markup) : section.createDocument();
      const [doc, count] = await Promise.all([building, matchCounter(query)]);
      if (stopped()) return;
      yield* stretches(doc, query, { pacer, stopped, wanted }, count);
    };
  }

  /** The section's key, with the markup it was read from when it was read now. */
  private async sectionKey(index: number, section: SearchableSection, pacer: SearchPacer): Promise<{ known: SectionKey | null; markup: string | null }> {
    if (this.keys.has(index)) return { known: this.keys.get(index) ?? null, markup: null };
    const markup = (await section.loadMarkup?.()) ?? null;
    let known: SectionKey | null = null;
    if (markup !== null) {
      const reading = readMarkupText(markup, decodeEntity);
      let step = reading.next();
      while (!step.done) {
        await pacer.pause();
        step = reading.next();
      }
      if (step.value) known = { lang: step.value.lang, key: await keyOf(matchKeysFor(step.value.lang), step.value.text, pacer) };
    }
    if (known && this.keptLength + known.key.length <= MAX_KEPT_KEY_LENGTH) {
      this.keptLength += known.key.length;
      this.keys.set(index, known);
    } else if (!known) this.keys.set(index, null);
    return { known, markup };
  }
}

/**
 * The stretches of `doc` that may hold a match of `query`: for each place where the query's key
 * stands in the key of the text, the text nodes it lies in (reaching to the next keyed text where
 * the query begins or ends with what the key leaves out), stretches that share a node joined, up
 * to the stretch that gives the search all the matches it still takes, as the library's matcher
 * counts them: the library need not place a match the search drops.
 */
async function* stretches(doc: Document, query: string, { pacer, stopped, wanted }: ReadingRules, count: MatchCount): AsyncGenerator<SearchPart> {
  // the library's matcher reads the language here, and fails where the document has no body
  const body = doc.body as HTMLElement | null;
  if (!body) {
    yield { doc };
    return;
  }
  const lang = body.lang || doc.documentElement.lang || undefined;
  const keys = matchKeysFor(lang);
  const key = keys.key(query);
  if (!key) {
    yield { doc };
    return;
  }
  const walker = doc.createTreeWalker(body, SHOWN, { acceptNode });
  const nodes: Text[] = [];
  const ends: number[] = [];
  const pieces: string[] = [];
  let length = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const key = keys.key((node as Text).data);
    nodes.push(node as Text);
    pieces.push(key);
    length += key.length;
    ends.push(length);
    if (nodes.length % 256 === 0) {
      await pacer.breathe();
      if (stopped()) return;
    }
  }
  const text = pieces.join("");
  /** The node that holds the key's character at `offset`. */
  const nodeAt = (offset: number): number => {
    let low = 0;
    let high = ends.length - 1;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (ends[middle] > offset) high = middle;
      else low = middle + 1;
    }
    return low;
  };
  const startOf = (n: number) => (n > 0 ? ends[n - 1] : 0);
  const reach = unkeyedEnds(keys, query, lang);
  let left = wanted();
  // Stretches are counted only once their places could give the search all it still takes:
  // till then they are handed on as they are, and those are counted then.
  let uncounted: Range[] | null = [];
  let places = 0;
  let open: [number, number] | null = null;
  let openPlaces = 0;
  /** The stretch just closed, unless the library is known to find no match in it. */
  const close = (): SearchPart | null => {
    const [first, last] = open as [number, number];
    const range = doc.createRange();
    range.setStart(nodes[first], 0);
    range.setEnd(nodes[last], nodes[last].length);
    places += openPlaces;
    if (uncounted && places < left) {
      uncounted.push(range);
      return { doc, range };
    }
    if (uncounted) for (const handed of uncounted) left -= count(doc, handed);
    uncounted = null;
    if (left <= 0) return null;
    const found = count(doc, range);
    left -= found;
    return found > 0 ? { doc, range } : null;
  };
  for (let at = text.indexOf(key); at >= 0 && left > 0; at = text.indexOf(key, at + 1)) {
    let first = nodeAt(at);
    let last = nodeAt(at + key.length - 1);
    // the match may begin or end with what the key leaves out, before or after a node's keyed text
    if (reach.first && at === startOf(first)) while (first > 0 && startOf(first) === at) first -= 1;
    if (reach.last && at + key.length === ends[last]) while (last < nodes.length - 1 && ends[last] === at + key.length) last += 1;
    if (open && first <= open[1]) {
      open[1] = Math.max(open[1], last);
      openPlaces += 1;
      continue;
    }
    if (open) {
      const part = close();
      if (part) yield part;
      await pacer.breathe();
      if (stopped()) return;
    }
    open = [first, last];
    openPlaces = 1;
  }
  if (open && left > 0) {
    const part = close();
    if (part) yield part;
  }
}
