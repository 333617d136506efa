// Page-count arithmetic: pages of the displayed sections as measured, of the others from the
// length of their text at a rate that blends a rule of thumb with the rate measured so far.
import {
  LAYOUT_PREFERENCE_KEYS,
  type LayoutPreferenceKey,
  type ReaderPreferences,
  type ReadingLayout,
} from "../../shared/preferences";
import type { BookRenderer } from "foliate-js/view.js";
import { BOOK_FONTS } from "../book/bookFonts";
import type { PaginationInfo } from "../readerTypes";
import type { SectionWeight } from "./sectionWeights";

const BASE_CHARACTERS_PER_PAGE = 1_500;
export const REFERENCE_VIEWPORT_AREA = 700_000;
const MIN_AREA_FACTOR = 0.55;
const MAX_AREA_FACTOR = 2.5;
const TEXT_SIZE_EXPONENT = 1.65;
export const MIN_CHARACTERS_PER_PAGE = 500;
export const MAX_CHARACTERS_PER_PAGE = 6_000;
export const MIN_MEASURED_SECTION_CHARACTERS = 3_000;
const MAX_MEASURED_WEIGHT = 0.72;
const PAGES_FOR_FULL_WEIGHT = 12;

export interface ParsedRelocateDetail {
  index: number;
  fraction: number;
  size?: number;
}

/** The renderer values the counter reads; any of them may be missing or odd. */
export type MeasuredRenderer = Partial<
  Record<keyof Pick<BookRenderer, "clientWidth" | "clientHeight" | "pages" | "page" | "start" | "size" | "viewSize">, unknown>
>;

export type PageCountCache = Map<number, number>;

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));
/** Halves go upward. */
const roundHalfUp = (value: number): number => Math.floor(value + 0.5);

export function parseRelocateDetail(detail: unknown): ParsedRelocateDetail | null {
  if (detail === null || typeof detail !== "object") return null;
  const { index, fraction, size } = detail as { index?: unknown; fraction?: unknown; size?: unknown };
  if (typeof index !== "number" || !Number.isInteger(index) || index < 0) return null;
  const parsed: ParsedRelocateDetail = { index, fraction: isFiniteNumber(fraction) ? clamp(fraction, 0, 1) : 0 };
  if (isFiniteNumber(size) && size > 0) parsed.size = Math.min(1, size);
  return parsed;
}

/**
 * How each setting that lays the book out again changes the characters a page holds, applied to
 * the rule of thumb in the settings' order; the type check asks for a row of every such setting.
 */
const PAGE_TEXT_RATE: { readonly [K in LayoutPreferenceKey]: (rate: number, value: ReaderPreferences[K]) => number } = {
  // The page's area is measured as the layout leaves it.
  layout: (rate) => rate,
  fontFamily: (rate, family) => rate * BOOK_FONTS[family].density,
  fontScale: (rate, scale) => rate / (scale / 100) ** TEXT_SIZE_EXPONENT,
};

function applyTextRate<K extends LayoutPreferenceKey>(key: K, rate: number, preferences: ReaderPreferences): number {
  const change = PAGE_TEXT_RATE[key] as (rate: number, value: ReaderPreferences[K]) => number;
  return change(rate, preferences[key]);
}

export function estimateCharactersPerPage(preferences: ReaderPreferences, renderer: MeasuredRenderer): number {
  const width = isFiniteNumber(renderer.clientWidth) ? renderer.clientWidth : 0;
  const height = isFiniteNumber(renderer.clientHeight) ? renderer.clientHeight : 0;
  const area = Math.max(1, width * height);
  const areaFactor = clamp(area / REFERENCE_VIEWPORT_AREA, MIN_AREA_FACTOR, MAX_AREA_FACTOR);
  let rate = BASE_CHARACTERS_PER_PAGE * areaFactor;
  for (const key of LAYOUT_PREFERENCE_KEYS) rate = applyTextRate(key, rate, preferences);
  return clamp(rate, MIN_CHARACTERS_PER_PAGE, MAX_CHARACTERS_PER_PAGE);
}

export function countSectionPages(
  detail: ParsedRelocateDetail,
  renderer: MeasuredRenderer,
  layout: ReadingLayout,
): number {
  if (detail.size !== undefined) return Math.max(1, roundHalfUp(1 / detail.size));
  const { size, viewSize } = renderer;
  if (layout === "scrolled" && isFiniteNumber(size) && size > 0 && isFiniteNumber(viewSize) && viewSize > 0) {
    return Math.max(1, Math.ceil(viewSize / size));
  }
  return 1;
}

/** A detail rebuilt from the renderer's present state, for a refinement after a relayout. */
export function refineRelocateDetail(
  detail: ParsedRelocateDetail,
  renderer: MeasuredRenderer,
  layout: ReadingLayout,
): ParsedRelocateDetail {
  const { pages, page, start, viewSize } = renderer;
  if (layout === "paginated" && isFiniteNumber(pages) && pages > 2 && isFiniteNumber(page)) {
    const textPages = pages - 2;
    const pageIndex = clamp(page - 1, 0, textPages - 1);
    return { index: detail.index, fraction: pageIndex / textPages, size: 1 / textPages };
  }
  if (layout === "scrolled" && isFiniteNumber(start) && isFiniteNumber(viewSize) && viewSize > 0) {
    return { index: detail.index, fraction: clamp(start / viewSize, 0, 1) };
  }
  return detail;
}

/** The page of the whole book and the page count; records the current section's pages in the cache. */
export function estimatePagination(
  detail: unknown,
  sectionWeights: readonly SectionWeight[],
  cache: PageCountCache,
  preferences: ReaderPreferences,
  renderer: MeasuredRenderer,
): PaginationInfo | null {
  const parsed = parseRelocateDetail(detail);
  const counted = sectionWeights.some((weight) => weight === "page" || weight > 0);
  if (!parsed || parsed.index >= sectionWeights.length || !counted) return null;

  const sectionPages = countSectionPages(parsed, renderer, preferences.layout);
  cache.set(parsed.index, sectionPages);

  let measuredCharacters = 0;
  let measuredPages = 0;
  for (const [index, pages] of cache) {
    const weight = sectionWeights[index] ?? 0;
    if (weight !== "page" && weight >= MIN_MEASURED_SECTION_CHARACTERS) {
      measuredCharacters += weight;
      measuredPages += pages;
    }
  }
  const ruleOfThumb = estimateCharactersPerPage(preferences, renderer);
  let charactersPerPage = ruleOfThumb;
  if (measuredPages > 0) {
    const weight = Math.min(MAX_MEASURED_WEIGHT, measuredPages / PAGES_FOR_FULL_WEIGHT);
    charactersPerPage = (measuredCharacters / measuredPages) * weight + ruleOfThumb * (1 - weight);
  }

  let total = 0;
  let before = 0;
  sectionWeights.forEach((weight, index) => {
    const unseen = weight === "page" ? 1 : Math.max(1, roundHalfUp(weight / charactersPerPage));
    const pages = weight === 0 ? 0 : (cache.get(index) ?? unseen);
    total += pages;
    if (index < parsed.index) before += pages;
  });
  total = Math.max(1, total);
  const pageInSection = Math.min(sectionPages, Math.max(1, Math.floor(parsed.fraction * sectionPages) + 1));
  return { current: Math.min(total, Math.max(1, before + pageInSection)), total };
}
