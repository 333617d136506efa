import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ReadingLocator } from "../shared/types";
import { POSITION_SAVE_DELAY, PositionSaver } from "./PositionSaver";

const locator = (step: number): ReadingLocator => ({
  version: 1,
  type: "epub-cfi",
  value: `epubcfi(/6/${2 * step}!/4/2/1:0)`,
  progress: step / 100,
});

let saves: Array<[string, ReadingLocator]>;
let failNext: Error | null;
let saver: PositionSaver;
let openKey: string | null;
const openBookKey = () => openKey;

beforeEach(() => {
  vi.useFakeTimers();
  saves = [];
  failNext = null;
  openKey = "book-a";
  saver = new PositionSaver(async (bookId, location) => {
    if (failNext) throw failNext;
    saves.push([bookId, location]);
  }, openBookKey);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("PositionSaver", () => {
  it("writes twenty changes within the delay once, as the last one, 900 ms after it", async () => {
    for (let step = 1; step <= 20; step += 1) {
      expect(saver.record("book-a", locator(step))).toBe(true);
      await vi.advanceTimersByTimeAsync(40);
    }
    await vi.advanceTimersByTimeAsync(POSITION_SAVE_DELAY - 41);
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toEqual([["book-a", locator(20)]]);
  });

  it("flushes the pending position at once and not again when the timer would have fired", async () => {
    saver.record("book-a", locator(7));
    await vi.advanceTimersByTimeAsync(100);
    await saver.flush();
    expect(saves).toEqual([["book-a", locator(7)]]);
    await vi.advanceTimersByTimeAsync(5000);
    await saver.flush();
    expect(saves).toHaveLength(1);
  });

  it("waits for a delayed save in flight: a flush ends after it, and a newer position lands last", async () => {
    const order: string[] = [];
    let finishFirst: () => void = () => undefined;
    saver = new PositionSaver((_bookId, location) => {
      order.push(`start ${location.progress}`);
      if (location.progress === 0.01) {
        return new Promise<void>((resolve) => {
          finishFirst = () => {
            order.push("end 0.01");
            resolve();
          };
        });
      }
      order.push(`end ${location.progress}`);
      return Promise.resolve();
    }, openBookKey);
    saver.record("book-a", locator(1));
    await vi.advanceTimersByTimeAsync(POSITION_SAVE_DELAY);
    expect(order).toEqual(["start 0.01"]);

    let flushed = false;
    const idle = saver.flush().then(() => (flushed = true));
    saver.record("book-a", locator(2));
    const newer = saver.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(flushed).toBe(false);
    expect(order).toEqual(["start 0.01"]);

    finishFirst();
    await Promise.all([idle, newer]);
    expect(order).toEqual(["start 0.01", "end 0.01", "start 0.02", "end 0.02"]);
  });

  it("ignores a position of a book that is not the open one", async () => {
    expect(saver.record("book-b", locator(3))).toBe(false);
    openKey = null;
    expect(saver.record("book-a", locator(4))).toBe(false);
    openKey = "preview:book-a.epub";
    expect(saver.record("book-a", locator(5))).toBe(false);
    await vi.advanceTimersByTimeAsync(5000);
    await saver.flush();
    expect(saves).toEqual([]);
  });

  it("logs a failed delayed save and hands a failed flush to the caller", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    failNext = new Error("disco cheio");
    saver.record("book-a", locator(1));
    await vi.advanceTimersByTimeAsync(POSITION_SAVE_DELAY);
    expect(logged).toHaveBeenCalledWith("Falha ao salvar o progresso de leitura.", failNext);

    saver.record("book-a", locator(2));
    await expect(saver.flush()).rejects.toThrow("disco cheio");
    failNext = null;
    await saver.flush();
    expect(saves).toEqual([]);
  });
});
