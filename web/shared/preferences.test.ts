import { beforeEach, describe, expect, it } from "vitest";
import {
  DEFAULT_PREFERENCES,
  PREFERENCES_STORAGE_KEY,
  PreferencesService,
  normalizePreferences,
} from "./preferences";
import { STORED_PREFERENCES } from "./storedRecords";

describe("normalizePreferences fontScale", () => {
  it.each([
    { name: "85 rounds half up", fontScale: 85, expected: 90 },
    { name: "84 rounds down", fontScale: 84, expected: 80 },
    { name: "125 rounds half up", fontScale: 125, expected: 130 },
    { name: "155 rounds half up", fontScale: 155, expected: 160 },
    { name: "165 is capped", fontScale: 165, expected: 160 },
    { name: "40 is raised", fontScale: 40, expected: 80 },
    { name: "a number written as a string", fontScale: "100", expected: 100 },
    { name: "a string that is not the default", fontScale: "130", expected: 100 },
    { name: "NaN", fontScale: NaN, expected: 100 },
    { name: "Infinity", fontScale: Infinity, expected: 100 },
    { name: "missing", fontScale: undefined, expected: 100 },
  ])("$name", ({ fontScale, expected }) => {
    expect(normalizePreferences({ fontScale }).fontScale).toBe(expected);
  });
});

describe("normalizePreferences", () => {
  it.each([
    { name: "undefined", value: undefined },
    { name: "null", value: null },
    { name: "false", value: false },
    { name: "0", value: 0 },
    { name: "an empty text", value: "" },
    { name: "a number", value: 3 },
    { name: "a text", value: "dark" },
  ])("answers the defaults themselves for $name", ({ value }) => {
    expect(normalizePreferences(value)).toBe(DEFAULT_PREFERENCES);
  });

  it("treats an array as an object without valid keys", () => {
    expect(normalizePreferences([])).toEqual(DEFAULT_PREFERENCES);
  });

  it("keeps valid values and answers exactly the preferences' keys, in their described order", () => {
    const { sample } = STORED_PREFERENCES;
    const shuffled = Object.fromEntries([...Object.entries(sample), ["extra", true]].reverse());
    const normalized = normalizePreferences(shuffled);
    expect(normalized).toEqual(sample);
    expect(Object.keys(normalized)).toEqual(Object.keys(sample));
  });

  it("takes its defaults from the description, and the description's sample changes every key", () => {
    const { defaults, sample } = STORED_PREFERENCES;
    expect(DEFAULT_PREFERENCES).toEqual(defaults);
    expect(Object.keys(DEFAULT_PREFERENCES)).toEqual(Object.keys(defaults));
    expect(Object.keys(sample)).toEqual(Object.keys(defaults));
    for (const key of Object.keys(defaults) as Array<keyof typeof defaults>) expect(sample[key]).not.toEqual(defaults[key]);
  });

  it("is frozen in its defaults", () => {
    expect(Object.isFrozen(DEFAULT_PREFERENCES)).toBe(true);
  });
});

class MemoryStorage implements Storage {
  private entries = new Map<string, string>();
  get length() {
    return this.entries.size;
  }
  clear() {
    this.entries.clear();
  }
  getItem(key: string) {
    return this.entries.get(key) ?? null;
  }
  key(index: number) {
    return [...this.entries.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.entries.delete(key);
  }
  setItem(key: string, value: string) {
    this.entries.set(key, value);
  }
}

describe("PreferencesService", () => {
  let storage: MemoryStorage;
  let service: PreferencesService;

  beforeEach(() => {
    storage = new MemoryStorage();
    service = new PreferencesService(() => storage);
  });

  it.each([
    { name: "no entry", stored: null, expected: DEFAULT_PREFERENCES },
    { name: "an empty text", stored: "", expected: DEFAULT_PREFERENCES },
    { name: "JSON null", stored: "null", expected: DEFAULT_PREFERENCES },
    { name: "an empty JSON array", stored: "[]", expected: DEFAULT_PREFERENCES },
    { name: "a bare number", stored: "3", expected: DEFAULT_PREFERENCES },
    { name: "text that is not JSON", stored: "{appTheme: dark", expected: DEFAULT_PREFERENCES },
    { name: "a page theme in other letter case", stored: '{"pageTheme":"Sepia"}', expected: DEFAULT_PREFERENCES },
    { name: "a page theme with a trailing space", stored: '{"pageTheme":"sepia "}', expected: DEFAULT_PREFERENCES },
    {
      name: "a scrolled layout",
      stored: '{"layout":"scrolled"}',
      expected: { ...DEFAULT_PREFERENCES, layout: "scrolled" },
    },
  ])("loads $name", ({ stored, expected }) => {
    if (stored !== null) storage.setItem(PREFERENCES_STORAGE_KEY, stored);
    expect(service.load()).toEqual(expected);
  });

  it("saves only the preferences' keys as compact JSON", () => {
    service.save({ ...DEFAULT_PREFERENCES, fontScale: 85, extra: "x" } as never);
    expect(storage.getItem(PREFERENCES_STORAGE_KEY)).toBe(
      '{"appTheme":"light","layout":"paginated","fontFamily":"literary","fontScale":90,"pageTheme":"ivory"}',
    );
    expect(service.load()).toEqual({ ...DEFAULT_PREFERENCES, fontScale: 90 });
  });

  it("raises nothing when storage refuses access", () => {
    const refusing = new PreferencesService(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(refusing.load()).toBe(DEFAULT_PREFERENCES);
    expect(() => refusing.save(DEFAULT_PREFERENCES)).not.toThrow();
  });

  it("keeps the previous entry when a write fails", () => {
    service.save({ ...DEFAULT_PREFERENCES, appTheme: "dark" });
    storage.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    expect(() => service.save(DEFAULT_PREFERENCES)).not.toThrow();
    expect(service.load().appTheme).toBe("dark");
  });

  it("uses the page's local storage by default", () => {
    window.localStorage.setItem(PREFERENCES_STORAGE_KEY, '{"appTheme":"dark"}');
    expect(new PreferencesService().load().appTheme).toBe("dark");
    window.localStorage.removeItem(PREFERENCES_STORAGE_KEY);
  });
});
