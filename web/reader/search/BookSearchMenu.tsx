// The header's search menu: searches the open book on this machine, lists matches as they arrive
// and moves the reader to one. Only the newest search may touch the menu's state.
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from "react";
import { nextTask } from "../../shared/nextTask";
import type { PageRect, SearchOptions, SearchResult, SearchSummary } from "../readerTypes";
import { placeSearchPanel } from "./searchPanelPlacement";
import { MagnifierIcon } from "../../shared/icons";
import { getErrorMessage } from "../../shared/errorMessage";
import { ReaderMenuPanel, ReaderMenuTrigger, useReaderMenu } from "../controls/ReaderMenu";
import { useFocusKept } from "../../shared/keyboardFocus";
import { toPercent } from "../../shared/percent";

export type SearchStatus = "idle" | "searching" | "done" | "error";

export const MIN_QUERY_LENGTH = 2;
export const SHORT_QUERY_MESSAGE = "Digite pelo menos 2 caracteres.";
const DEFAULT_SEARCH_ERROR = "Não foi possível buscar neste EPUB.";
/**
 * The results the list lays out in one task. The 500 results of a very common word arrive at
 * once; laid out in one piece, their rows held the page for a third of a second and more.
 */
export const RESULTS_PER_TASK = 100;

export interface BookSearchMenuProps {
  closeSignal: number;
  onSearch: (query: string, options: SearchOptions) => Promise<SearchSummary>;
  /** Moves the reader to the match; resolves with where it lies on the page when that is known. */
  onNavigate: (resultId: string) => Promise<PageRect | null | void>;
  onClear: () => Promise<void>;
}

export function isAbortError(error: unknown): boolean {
  return error instanceof DOMException && error.name === "AbortError";
}

export const normalizeQuery = (text: string): string => text.replace(/\s+/g, " ").trim();


/** The line under the form once a search has ended. */
export function describeResults(count: number, truncated: boolean): string {
  if (count === 0) return "Nenhuma ocorrência encontrada.";
  const noun = count === 1 ? "ocorrência" : "ocorrências";
  const tail = truncated ? " exibidas (limite atingido)" : count === 1 ? " encontrada" : " encontradas";
  return `${count} ${noun}${tail}`;
}

/** The places before and after the active result; `next` is the first one when none is active. */
export function neighbours(results: readonly SearchResult[], activeId: string | null) {
  const index = activeId === null ? -1 : results.findIndex((result) => result.id === activeId);
  if (index < 0) return { position: null, previous: null, next: results[0] ?? null };
  return { position: index + 1, previous: results[index - 1] ?? null, next: results[index + 1] ?? null };
}

export function BookSearchMenu({ closeSignal, onSearch, onNavigate, onClear }: BookSearchMenuProps) {
  const menu = useReaderMenu(closeSignal);
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<SearchResult[]>([]);
  // how many of the results the list draws: the rest follow, a part a task
  const [drawn, setDrawn] = useState(0);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [progress, setProgress] = useState(0);
  const [status, setStatus] = useState<SearchStatus>("idle");
  const [error, setError] = useState<string | null>(null);
  const [truncated, setTruncated] = useState(false);
  const controller = useRef<AbortController | null>(null);
  const generation = useRef(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLOListElement>(null);

  // "Buscar" is disabled while the book is searched, and has the focus back afterwards
  useFocusKept(menu.rootRef, status === "searching");

  const shown = Math.min(results.length, Math.max(drawn, RESULTS_PER_TASK));
  // Each part is laid out in the task that adds it (the read of the list's box), not left to the
  // next frame's update with the parts added since.
  useLayoutEffect(() => {
    if (shown >= results.length) return;
    list.current?.getBoundingClientRect();
    let current = true;
    void nextTask().then(() => {
      if (current) setDrawn(shown + RESULTS_PER_TASK);
    });
    return () => {
      current = false;
    };
  }, [shown, results.length]);

  // A newly opened book starts with an empty menu; the old book's search must not run on.
  useEffect(
    () => () => {
      generation.current += 1;
      controller.current?.abort();
      controller.current = null;
    },
    [],
  );

  async function startSearch(event: FormEvent) {
    event.preventDefault();
    const text = normalizeQuery(query);
    if (text.length < MIN_QUERY_LENGTH) {
      setError(SHORT_QUERY_MESSAGE);
      setStatus("error");
      return;
    }
    controller.current?.abort();
    const own = new AbortController();
    controller.current = own;
    generation.current += 1;
    const mine = generation.current;
    const current = () => generation.current === mine;

    setResults([]);
    setDrawn(0);
    setActiveId(null);
    setError(null);
    setTruncated(false);
    setProgress(0);
    setStatus("searching");
    try {
      const summary = await onSearch(text, {
        signal: own.signal,
        onProgress: (fraction) => {
          if (current()) setProgress(fraction);
        },
        onResult: (result) => {
          if (current()) setResults((list) => [...list, result]);
        },
      });
      if (current() && !own.signal.aborted) {
        setTruncated(summary.truncated);
        setProgress(1);
        setStatus("done");
      }
    } catch (failure) {
      if (current() && !isAbortError(failure)) {
        setError(getErrorMessage(failure, DEFAULT_SEARCH_ERROR));
        setStatus("error");
        void onClear();
      }
    } finally {
      if (controller.current === own) controller.current = null;
    }
  }

  async function navigate(result: SearchResult) {
    setError(null);
    try {
      const hit = await onNavigate(result.id);
      setActiveId(result.id);
      keepInSight(hit ?? null);
    } catch (failure) {
      setError(getErrorMessage(failure, DEFAULT_SEARCH_ERROR));
    }
  }

  /**
   * Stands the open panel where it leaves the match in sight. The place is the panel's own
   * layout, set on its element: measured from its usual place, and gone with the panel.
   */
  function keepInSight(hit: PageRect | null) {
    const panel = menu.rootRef.current?.querySelector<HTMLElement>(".reader-search-popover");
    if (!panel) return;
    panel.style.removeProperty("right");
    panel.style.removeProperty("max-height");
    if (!hit) return;
    const { shift, maxHeight } = placeSearchPanel(panel.getBoundingClientRect(), hit, document.documentElement.clientWidth);
    if (shift) panel.style.right = `${shift}px`;
    if (maxHeight !== null) panel.style.maxHeight = `${maxHeight}px`;
  }

  function clear() {
    generation.current += 1;
    controller.current?.abort();
    controller.current = null;
    setQuery("");
    setResults([]);
    setDrawn(0);
    setActiveId(null);
    setProgress(0);
    setTruncated(false);
    setError(null);
    setStatus("idle");
    void onClear();
    requestAnimationFrame(() => input.current?.focus());
  }

  const { position, previous, next } = neighbours(results, activeId);
  const percent = toPercent(progress);

  return (
    <div className="reader-search" ref={menu.rootRef}>
      <ReaderMenuTrigger menu={menu} className="reader-settings-button reader-search-button" label={menu.open ? "Fechar busca" : "Buscar no livro"}>
        <MagnifierIcon />
      </ReaderMenuTrigger>
      {menu.open && (
        <ReaderMenuPanel
          menu={menu}
          className="reader-search-popover"
          label="Buscar no livro"
          title="Buscar no livro"
          subtitle="Busca local, sem enviar o conteúdo"
          closeLabel="Fechar busca"
          initialFocus={input}
        >
          <form className="reader-search-form" onSubmit={(event) => void startSearch(event)}>
            <label className="sr-only" htmlFor="reader-book-search">
              Texto para buscar
            </label>
            <div className="reader-search-field">
              <MagnifierIcon />
              <input
                ref={input}
                id="reader-book-search"
                type="search"
                minLength={MIN_QUERY_LENGTH}
                maxLength={200}
                placeholder="Palavra ou expressão"
                autoComplete="off"
                spellCheck={false}
                value={query}
                onChange={(event) => setQuery(event.target.value)}
              />
              {query !== "" && (
                <button type="button" className="reader-search-clear" aria-label="Limpar busca" onClick={clear}>
                  ×
                </button>
              )}
            </div>
            <button type="submit" className="reader-search-submit" disabled={status === "searching"}>
              {status === "searching" ? "Buscando…" : "Buscar"}
            </button>
          </form>
          <div className="reader-search-status" aria-live="polite">
            {(status === "searching" || (status === "done" && shown < results.length)) && (
              <>
                <div className="reader-search-progress" aria-hidden="true">
                  <span style={{ width: `${percent}%` }} />
                </div>
                <p>Buscando no livro… {percent}%</p>
              </>
            )}
            {status === "done" && shown >= results.length && <p>{describeResults(results.length, truncated)}</p>}
            {error !== null && <p className="reader-search-error">{error}</p>}
          </div>
          {results.length > 0 && (
            <>
              <ol ref={list} className="reader-search-results" aria-label="Resultados da busca">
                {results.slice(0, shown).map((result) => (
                  <li key={result.id}>
                    <button
                      type="button"
                      aria-current={result.id === activeId ? "location" : undefined}
                      onClick={() => void navigate(result)}
                    >
                      {/* WebKit names the entry after its text as drawn, this part in upper case: it keeps its own letters */}
                      <span className="reader-search-result__section" aria-label={result.sectionLabel}>
                        {result.sectionLabel}
                      </span>
                      <span className="reader-search-result__excerpt">
                        {result.excerpt.before}
                        <mark>{result.excerpt.match}</mark>
                        {result.excerpt.after}
                      </span>
                    </button>
                  </li>
                ))}
              </ol>
              <div className="reader-search-navigation">
                <span>
                  {position ?? "—"} de {results.length}
                </span>
                <div>
                  <button
                    type="button"
                    aria-label="Resultado anterior"
                    disabled={previous === null}
                    onClick={() => previous && void navigate(previous)}
                  >
                    ↑
                  </button>
                  <button
                    type="button"
                    aria-label="Próximo resultado"
                    disabled={next === null}
                    onClick={() => next && void navigate(next)}
                  >
                    ↓
                  </button>
                </div>
              </div>
            </>
          )}
        </ReaderMenuPanel>
      )}
    </div>
  );
}
