// Full-text search of the open book: one search at a time, a newer one wins.
import { isBoundedCfi } from "../../shared/readingLocator";
import type { SearchOptions, SearchResult, SearchSummary } from "../readerTypes";
import { SearchPacer } from "./searchPacer";
import { SearchScope, type SearchPart, type SearchableSection } from "./searchScope";

export const MAX_SEARCH_QUERY_LENGTH = 200;
export const MAX_SEARCH_RESULTS = 500;
export const MAX_SEARCH_SECTION_LABEL_LENGTH = 240;
export const MAX_EXCERPT_LENGTH = 280;

export const EMPTY_QUERY_MESSAGE = "Digite um termo para buscar no livro.";
export const QUERY_TOO_LONG_MESSAGE = `A busca deve ter no máximo ${MAX_SEARCH_QUERY_LENGTH} caracteres.`;
export const STALE_RESULT_MESSAGE = "Este resultado de busca não está mais disponível.";
const UNNAMED_SECTION_LABEL = "Seção do livro";

export function createSearchAbortError(): DOMException {
  return new DOMException("A busca foi cancelada.", "AbortError");
}

export function clipText(value: unknown, limit: number): string {
  if (typeof value !== "string") return "";
  return value.slice(0, limit * 4).replace(/\s+/g, " ").slice(0, limit);
}

export function getSearchProgress(item: unknown): number | undefined {
  if (item === null || typeof item !== "object") return undefined;
  const progress = (item as { progress?: unknown }).progress;
  return typeof progress === "number" && Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : undefined;
}

export interface SearchMatch {
  cfi: string;
  before: string;
  match: string;
  after: string;
}

export function parseSearchSection(item: unknown): { label: string; matches: SearchMatch[] } | undefined {
  if (item === null || typeof item !== "object") return undefined;
  const { label, subitems } = item as { label?: unknown; subitems?: unknown };
  if (!Array.isArray(subitems)) return undefined;
  const matches: SearchMatch[] = [];
  for (const subitem of subitems) {
    if (subitem === null || typeof subitem !== "object") continue;
    const { cfi, excerpt: rawExcerpt } = subitem as { cfi?: unknown; excerpt?: unknown };
    if (!isBoundedCfi(cfi)) continue;
    const excerpt = (rawExcerpt !== null && typeof rawExcerpt === "object" ? rawExcerpt : {}) as {
      pre?: unknown;
      match?: unknown;
      post?: unknown;
    };
    const match = clipText(excerpt.match, MAX_EXCERPT_LENGTH).trim();
    if (!match) continue;
    matches.push({
      cfi,
      before: clipText(excerpt.pre, MAX_EXCERPT_LENGTH).trimStart(),
      match,
      after: clipText(excerpt.post, MAX_EXCERPT_LENGTH).trimEnd(),
    });
  }
  return { label: clipText(label, MAX_SEARCH_SECTION_LABEL_LENGTH).trim(), matches };
}

/** What the search uses of the view element. */
export interface SearchableView {
  /** The open book, whose sections the quick look reads (undefined before one is open). */
  readonly book: { sections?: readonly SearchableSection[] } | undefined;
  search(options: {
    query: string;
    matchCase: boolean;
    matchDiacritics: boolean;
    matchWholeWords: boolean;
    /** What the search reads of each section (see `SearchScope`). */
    scope?: (index: number) => AsyncIterable<SearchPart>;
  }): AsyncIterator<unknown>;
  clearSearch(): void;
  goTo(target: string): Promise<unknown>;
}

export class BookSearch {
  private generation = 0;
  private running: AsyncIterator<unknown> | null = null;
  private readonly targets = new Map<string, string>();
  private ending: Promise<void> = Promise.resolve();
  private readonly scope: SearchScope;

  constructor(
    private readonly view: SearchableView,
    private readonly isOpenBook: () => boolean,
  ) {
    this.scope = new SearchScope(() => view.book?.sections);
  }

  /**
   * Ends the running search. Each end waits for the ones before it, and a search starts only once
   * its own end is done, so a clear that waits on a slow section never reaches a newer search.
   */
  endSearch(clear: boolean): Promise<void> {
    this.generation += 1;
    const iterator = this.running;
    this.running = null;
    const previous = this.ending;
    this.ending = (async () => {
      await previous;
      if (iterator) {
        try {
          await iterator.return?.();
        } catch (error) {
          if (this.isOpenBook()) console.warn("Não foi possível encerrar a busca anterior.", error);
        }
      }
      if (clear) {
        this.targets.clear();
        this.view.clearSearch();
      }
    })();
    return this.ending;
  }

  clearSearch(): Promise<void> {
    return this.endSearch(true);
  }

  async goToSearchResult(id: string): Promise<void> {
    const cfi = this.targets.get(id);
    if (cfi === undefined) throw new Error(STALE_RESULT_MESSAGE);
    await this.view.goTo(cfi);
  }

  async search(rawQuery: string, options: SearchOptions = {}): Promise<SearchSummary> {
    const query = String(rawQuery).replace(/\s+/g, " ").trim();
    if (!query) throw new Error(EMPTY_QUERY_MESSAGE);
    if (query.length > MAX_SEARCH_QUERY_LENGTH) throw new Error(QUERY_TOO_LONG_MESSAGE);
    const { signal, onProgress, onResult } = options;
    const ending = this.endSearch(false);
    // Raised synchronously by endSearch; a newer search or a clear while it waits raises it again.
    const generation = this.generation;
    await ending;
    if (signal?.aborted || this.generation !== generation) throw createSearchAbortError();

    const superseded = () => signal?.aborted === true || this.generation !== generation;
    const pacer = new SearchPacer();
    let count = 0;
    let truncated = false;
    const iterator = this.view.search({
      query,
      matchCase: false,
      matchDiacritics: false,
      matchWholeWords: false,
      scope: this.scope.partsFor(query, { pacer, stopped: superseded, wanted: () => MAX_SEARCH_RESULTS + 1 - count }),
    });
    this.running = iterator;
    this.targets.clear();
    const onAbort = () => {
      void Promise.resolve(iterator.return?.()).catch(() => undefined);
    };
    signal?.addEventListener("abort", onAbort, { once: true });

    try {
      onProgress?.(0);
      for (;;) {
        if (superseded()) throw createSearchAbortError();
        await pacer.pause();
        if (superseded()) throw createSearchAbortError();
        const next = await iterator.next();
        if (superseded()) throw createSearchAbortError();
        if (next.done || next.value === "done") break;
        const progress = getSearchProgress(next.value);
        if (progress !== undefined) onProgress?.(progress);
        const section = parseSearchSection(next.value);
        if (!section) continue;
        for (const match of section.matches) {
          if (count >= MAX_SEARCH_RESULTS) {
            truncated = true;
            break;
          }
          const id = `search-${generation}-${count}`;
          count += 1;
          this.targets.set(id, match.cfi);
          onResult?.({
            id,
            sectionLabel: section.label || UNNAMED_SECTION_LABEL,
            excerpt: { before: match.before, match: match.match, after: match.after },
          } satisfies SearchResult);
        }
        if (truncated) {
          await iterator.return?.();
          break;
        }
      }
      onProgress?.(1);
      return { resultCount: count, truncated };
    } finally {
      signal?.removeEventListener("abort", onAbort);
      if (this.running === iterator) this.running = null;
    }
  }
}
