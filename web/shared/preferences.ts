// The reading preferences: their fields, each with its allowed values and what it changes, their
// normalisation and their store in local storage. Their storage key, their defaults, a sample and
// the order of their keys (in the stored text and in a backup) are the records' description's
// (storedRecords.json); the type check asks for each of them, and for a rule here, of every key.
import { STORED_PREFERENCES, type WithKeysOf } from "./storedRecords";

export const APP_THEMES = ["light", "dark"] as const;
export const READING_LAYOUTS = ["paginated", "scrolled"] as const;
export const FONT_FAMILIES = ["literary", "classic", "modern", "clean", "accessible"] as const;
export const PAGE_THEMES = ["ivory", "white", "sepia", "dark"] as const;

/** The text size in per cent: whole steps between the two bounds. */
export const FONT_SCALE = { min: 80, max: 160, step: 10 } as const;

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

export const PREFERENCES_STORAGE_KEY = STORED_PREFERENCES.storageKey;

type PreferenceKey = keyof ReaderPreferences;

interface PreferenceRule<V> {
  /** How a stored value is read: the value when the key allows it, else undefined. */
  read: (value: unknown) => V | undefined;
  /**
   * Whether a change lays the book out again (its pages, measured and estimated, no longer
   * count), rather than only repainting it.
   */
  relaysOut: boolean;
}

/** The rule of each key. */
const PREFERENCE_RULES = {
  appTheme: { read: oneOf(APP_THEMES), relaysOut: false },
  layout: { read: oneOf(READING_LAYOUTS), relaysOut: true },
  fontFamily: { read: oneOf(FONT_FAMILIES), relaysOut: true },
  fontScale: { read: readFontScale, relaysOut: true },
  pageTheme: { read: oneOf(PAGE_THEMES), relaysOut: false },
} as const satisfies { readonly [K in PreferenceKey]: PreferenceRule<ReaderPreferences[K]> };

/** The keys whose change lays the book out again. */
export type LayoutPreferenceKey = {
  [K in PreferenceKey]: (typeof PREFERENCE_RULES)[K]["relaysOut"] extends true ? K : never;
}[PreferenceKey];

function oneOf<T extends string>(allowed: readonly T[]): (value: unknown) => T | undefined {
  return (value) => (allowed.includes(value as T) ? (value as T) : undefined);
}

function readFontScale(value: unknown): number | undefined {
  if (typeof value !== "number" || !Number.isFinite(value)) return undefined;
  // Math.round takes a half toward positive infinity.
  const stepped = Math.round(value / FONT_SCALE.step) * FONT_SCALE.step;
  return Math.min(FONT_SCALE.max, Math.max(FONT_SCALE.min, stepped));
}

// The keys in the order of the described defaults, which name exactly the record's keys, as the
// description's sample does.
const defaults: WithKeysOf<ReaderPreferences, typeof STORED_PREFERENCES.defaults> = STORED_PREFERENCES.defaults;
const PREFERENCE_KEYS = Object.keys(defaults) as PreferenceKey[];

/** The description's sample: a value of every key other than its default, for tests. */
export const SAMPLE_PREFERENCES: WithKeysOf<ReaderPreferences, typeof STORED_PREFERENCES.sample> =
  STORED_PREFERENCES.sample;

/** The keys whose change lays the book out again, in the record's order. */
export const LAYOUT_PREFERENCE_KEYS: readonly LayoutPreferenceKey[] = PREFERENCE_KEYS.filter(
  (key): key is LayoutPreferenceKey => PREFERENCE_RULES[key].relaysOut,
);

/** Each key read from the input, or taken from `fallback` where the input holds no allowed value. */
function readPreferences(input: Record<string, unknown>, fallback: Partial<ReaderPreferences>): ReaderPreferences {
  const entries = PREFERENCE_KEYS.map((key) => [key, PREFERENCE_RULES[key].read(input[key]) ?? fallback[key]]);
  return Object.fromEntries(entries) as unknown as ReaderPreferences;
}

/** One shared frozen record; no user of it changes it. */
export const DEFAULT_PREFERENCES: ReaderPreferences = Object.freeze(readPreferences(defaults, {}));

/**
 * Any value in, a valid record out (only the preferences' keys, always in their order, which is
 * also their order in a backup); never throws.
 */
export function normalizePreferences(value: unknown): ReaderPreferences {
  if (!value || typeof value !== "object") return DEFAULT_PREFERENCES;
  return readPreferences(value as Record<string, unknown>, DEFAULT_PREFERENCES);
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
