// The page counter of one open book: listens to the renderer and reports estimates.
import type { ReaderPreferences } from "../../shared/preferences";
import {
  estimatePagination,
  parseRelocateDetail,
  refineRelocateDetail,
  type PageCountCache,
  type ParsedRelocateDetail,
} from "./pageEstimate";
import type { PaginationInfo } from "../readerTypes";
import type { SectionWeight } from "./sectionWeights";

export const REFINEMENT_DELAY_MS = 360;

export interface PageCounterOptions {
  renderer: HTMLElement;
  /** The weight of each section; until they are known the counter stays hidden. */
  sectionWeights: readonly SectionWeight[] | Promise<readonly SectionWeight[]>;
  getPreferences: () => ReaderPreferences;
  report: (pagination: PaginationInfo | null) => void;
}

export class PageCounter {
  private sectionWeights: readonly SectionWeight[] | null = null;
  private stopped = false;
  private readonly cache: PageCountCache = new Map();
  private lastDetail: ParsedRelocateDetail | null = null;
  private refinementTimer: ReturnType<typeof setTimeout> | null = null;
  private width: number;
  private height: number;
  private readonly resizeObserver: ResizeObserver | null = null;
  private readonly onRelocate = (event: Event) => this.handleRelocate((event as CustomEvent).detail);

  constructor(private readonly options: PageCounterOptions) {
    if (Array.isArray(options.sectionWeights)) this.sectionWeights = options.sectionWeights;
    else {
      void Promise.resolve(options.sectionWeights).then(
        (weights) => {
          if (this.stopped) return;
          this.sectionWeights = weights;
          if (this.lastDetail) this.options.report(this.estimate(this.lastDetail));
        },
        (error: unknown) => console.warn("Não foi possível estimar as páginas deste EPUB.", error),
      );
    }
    this.width = Math.round(options.renderer.clientWidth);
    this.height = Math.round(options.renderer.clientHeight);
    options.renderer.addEventListener("relocate", this.onRelocate);
    if (typeof ResizeObserver === "function") {
      this.resizeObserver = new ResizeObserver(() => this.handleResize());
      this.resizeObserver.observe(options.renderer);
    }
  }

  get hasMeasures(): boolean {
    return this.cache.size > 0;
  }

  /** Drops every measure: the layout, font or text size changed. */
  forget(): void {
    this.cache.clear();
    this.options.report(null);
  }

  scheduleRefinement(): void {
    if (this.refinementTimer !== null) clearTimeout(this.refinementTimer);
    this.refinementTimer = setTimeout(() => {
      this.refinementTimer = null;
      if (!this.lastDetail) return;
      const { renderer, getPreferences } = this.options;
      const refined = refineRelocateDetail(this.lastDetail, renderer, getPreferences().layout);
      this.options.report(this.estimate(refined));
    }, REFINEMENT_DELAY_MS);
  }

  stop(): void {
    this.stopped = true;
    if (this.refinementTimer !== null) clearTimeout(this.refinementTimer);
    this.refinementTimer = null;
    this.options.renderer.removeEventListener("relocate", this.onRelocate);
    this.resizeObserver?.disconnect();
  }

  private estimate(detail: ParsedRelocateDetail): PaginationInfo | null {
    if (!this.sectionWeights) return null;
    const { renderer, getPreferences } = this.options;
    return estimatePagination(detail, this.sectionWeights, this.cache, getPreferences(), renderer);
  }

  private handleRelocate(detail: unknown): void {
    const parsed = parseRelocateDetail(detail);
    if (!parsed) {
      this.options.report(null);
      return;
    }
    this.lastDetail = parsed;
    this.options.report(this.estimate(parsed));
  }

  private handleResize(): void {
    const width = Math.round(this.options.renderer.clientWidth);
    const height = Math.round(this.options.renderer.clientHeight);
    if (width === this.width && height === this.height) return;
    this.width = width;
    this.height = height;
    this.cache.clear();
    this.options.report(null);
    this.scheduleRefinement();
  }
}
