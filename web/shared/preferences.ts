// The reading preferences: their fields and allowed values, their defaults, their normalisation
// and their store in local storage.
export const APP_THEMES = ["light", "dark"] as const;
export const READING_LAYOUTS = ["paginated", "scrolled"] as const;
export const FONT_FAMILIES = ["literary", "classic", "modern", "clean", "accessible"] as const;
export const PAGE_THEMES = ["ivory", "white", "sepia", "dark"] as const;

export type AppTheme = (typeof APP_THEMES)[number];
export type ReadingLayout = (typeof READING_LAYOUTS)[number];
export type FontFamily = (typeof FONT_FAMILIES)[number];
export type PageTheme = (typeof PAGE_THEMES)[number];

export interface ReaderPreferences {
  appTheme: AppTheme;
  layout: ReadingLayout;
  fontFamily: FontFamily;
  fontScale: number;
  pageTheme: PageTheme;
}

export const PREFERENCES_STORAGE_KEY = "lumenpage.reader-preferences.v1";

export const DEFAULT_PREFERENCES: ReaderPreferences = Object.freeze({
  appTheme: "light",
  layout: "paginated",
  fontFamily: "literary",
  fontScale: 100,
  pageTheme: "ivory",
});

const MIN_FONT_SCALE = 80;
const MAX_FONT_SCALE = 160;
const FONT_SCALE_STEP = 10;

function pick<T extends string>(allowed: readonly T[], value: unknown, fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function normalizeFontScale(value: unknown): number {
  const scale = typeof value === "number" && Number.isFinite(value) ? value : DEFAULT_PREFERENCES.fontScale;
  // Math.round takes a half toward positive infinity.
  const stepped = Math.round(scale / FONT_SCALE_STEP) * FONT_SCALE_STEP;
  return Math.min(MAX_FONT_SCALE, Math.max(MIN_FONT_SCALE, stepped));
}

/**
 * Any value in, a valid record out (only the preferences' keys, always in this order, which is
 * also their order in a backup); never throws.
 */
export function normalizePreferences(value: unknown): ReaderPreferences {
  if (!value || typeof value !== "object") return DEFAULT_PREFERENCES;
  const input = value as Record<string, unknown>;
  return {
    appTheme: pick(APP_THEMES, input.appTheme, DEFAULT_PREFERENCES.appTheme),
    layout: pick(READING_LAYOUTS, input.layout, DEFAULT_PREFERENCES.layout),
    fontFamily: pick(FONT_FAMILIES, input.fontFamily, DEFAULT_PREFERENCES.fontFamily),
    fontScale: normalizeFontScale(input.fontScale),
    pageTheme: pick(PAGE_THEMES, input.pageTheme, DEFAULT_PREFERENCES.pageTheme),
  };
}

export class PreferencesService {
  // Reaching local storage may itself throw (storage disabled), so it is looked up on each use.
  constructor(private readonly storage: () => Storage = () => window.localStorage) {}

  load(): ReaderPreferences {
    try {
      const text = this.storage().getItem(PREFERENCES_STORAGE_KEY);
      if (!text) return DEFAULT_PREFERENCES;
      return normalizePreferences(JSON.parse(text));
    } catch {
      return DEFAULT_PREFERENCES;
    }
  }

  save(preferences: ReaderPreferences): void {
    try {
      this.storage().setItem(PREFERENCES_STORAGE_KEY, JSON.stringify(normalizePreferences(preferences)));
    } catch {
      // The page keeps the new values in memory; the previous entry stays.
    }
  }
}
