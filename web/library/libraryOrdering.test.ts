import { describe, expect, it } from "vitest";
import type { Book } from "../shared/types";
import {
  COVER_FALLBACK_TONES,
  compareBooks,
  getBookProgress,
  getReadingStatus,
  normalizeSearchText,
  parseTimestamp,
  pickCoverTone,
  type LibrarySortOrder,
} from "./libraryOrdering";
import { makeBook } from "../test-support/testBooks";
import { toPercent } from "../shared/percent";

const sorted = (books: Book[], order: LibrarySortOrder) =>
  [...books].sort((a, b) => compareBooks(a, b, order)).map((book) => book.id);

describe("normalizeSearchText", () => {
  it.each([
    ["  Coração  ", "coracao"],
    ["ÁGUA Viva", "agua viva"],
    ["São Bernardo", "sao bernardo"],
    ["", ""],
  ])("%j becomes %j", (text, normalized) => expect(normalizeSearchText(text)).toBe(normalized));
});

describe("parseTimestamp", () => {
  it("reads ISO texts and counts anything else as 0", () => {
    expect(parseTimestamp("1970-01-01T00:00:01.000Z")).toBe(1000);
    expect(parseTimestamp("ontem")).toBe(0);
    expect(parseTimestamp("")).toBe(0);
  });
});

describe("progress and status", () => {
  it.each([
    { progress: null, percent: 0, status: "not-started", label: "Não iniciado" },
    { progress: 0.004, percent: 0, status: "not-started", label: "Não iniciado" },
    { progress: 0.005, percent: 1, status: "reading", label: "Lendo" },
    { progress: 0.5, percent: 50, status: "reading", label: "Lendo" },
    { progress: 0.975, percent: 98, status: "completed", label: "Concluído" },
    { progress: 1.4, percent: 100, status: "completed", label: "Concluído" },
    { progress: -0.2, percent: 0, status: "not-started", label: "Não iniciado" },
  ])("progress $progress is $percent% $label", ({ progress, percent, status, label }) => {
    const value = getBookProgress(makeBook({ id: "a", readingProgress: progress }));
    expect(toPercent(value)).toBe(percent);
    expect(getReadingStatus(percent)).toEqual({ value: status, label });
  });
});

describe("pickCoverTone", () => {
  it("takes the tone from the sum of the id's character codes", () => {
    // "a" is 97, 97 % 4 = 1; "ab" is 195, 195 % 4 = 3
    expect(pickCoverTone(makeBook({ id: "a" }))).toBe(COVER_FALLBACK_TONES[1]);
    expect(pickCoverTone(makeBook({ id: "ab" }))).toBe("sand");
    expect(pickCoverTone(makeBook({ id: "ab" }))).toBe(pickCoverTone(makeBook({ id: "ab", title: "other" })));
  });
});

describe("compareBooks", () => {
  it("title: ignores case and accents, then orders by author; digit runs by value", () => {
    const books = [
      makeBook({ id: "vol10", title: "Volume 10" }),
      makeBook({ id: "caca-z", title: "Caça", author: "Zélia" }),
      makeBook({ id: "vol2", title: "volume 2" }),
      makeBook({ id: "caca-a", title: "CACA", author: "Ana" }),
    ];
    expect(sorted(books, "title")).toEqual(["caca-a", "caca-z", "vol2", "vol10"]);
  });

  it("author: books without an author, or with only blanks, go last", () => {
    const books = [
      makeBook({ id: "blank", title: "A", author: "   " }),
      makeBook({ id: "none", title: "B" }),
      makeBook({ id: "zelia", title: "C", author: "Zélia" }),
      makeBook({ id: "ana2", title: "E", author: " ana " }),
      makeBook({ id: "ana1", title: "D", author: "Ana" }),
    ];
    expect(sorted(books, "author")).toEqual(["ana1", "ana2", "zelia", "blank", "none"]);
  });

  it("added: newest first, equal times by title", () => {
    const books = [
      makeBook({ id: "old", addedAt: "2025-01-01T00:00:00.000Z", lastOpenedAt: "2027-01-01T00:00:00.000Z" }),
      makeBook({ id: "new-b", title: "B", addedAt: "2026-06-01T00:00:00.000Z" }),
      makeBook({ id: "new-a", title: "A", addedAt: "2026-06-01T00:00:00.000Z" }),
    ];
    expect(sorted(books, "added")).toEqual(["new-a", "new-b", "old"]);
  });

  it("recent: opened time, else added time; an unparsable time sorts last", () => {
    const books = [
      makeBook({ id: "broken", addedAt: "não é data" }),
      makeBook({ id: "never-opened", addedAt: "2026-05-01T00:00:00.000Z" }),
      makeBook({ id: "opened", addedAt: "2020-01-01T00:00:00.000Z", lastOpenedAt: "2026-06-01T00:00:00.000Z" }),
      makeBook({ id: "tie-b", title: "B", addedAt: "2026-04-01T00:00:00.000Z" }),
      makeBook({ id: "tie-a", title: "A", addedAt: "2026-04-01T00:00:00.000Z" }),
    ];
    expect(sorted(books, "recent")).toEqual(["opened", "never-opened", "tie-a", "tie-b", "broken"]);
  });
});
