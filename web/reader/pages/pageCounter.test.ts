import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_PREFERENCES } from "../../shared/preferences";
import { PageCounter, type PageCounterOptions } from "./pageCounter";
import type { PaginationInfo } from "../readerTypes";

function makeRenderer(measures: Record<string, number>) {
  const renderer = document.createElement("div");
  for (const [name, value] of Object.entries(measures)) Object.defineProperty(renderer, name, { value, configurable: true });
  return renderer;
}

const relocate = (renderer: HTMLElement, detail: unknown) =>
  renderer.dispatchEvent(new CustomEvent("relocate", { detail }));

describe("PageCounter", () => {
  let reports: (PaginationInfo | null)[];
  beforeEach(() => {
    vi.useFakeTimers();
    reports = [];
  });
  afterEach(() => vi.useRealTimers());

  const start = (renderer: HTMLElement, sectionWeights: PageCounterOptions["sectionWeights"] = [30000, 30000]) =>
    new PageCounter({
      renderer,
      sectionWeights,
      getPreferences: () => DEFAULT_PREFERENCES,
      report: (pagination) => reports.push(pagination),
    });

  it("reports each relocate, null for a bad detail, and refines from the renderer 360 ms later", () => {
    const renderer = makeRenderer({ clientWidth: 1000, clientHeight: 700, pages: 12, page: 6 });
    const counter = start(renderer);
    relocate(renderer, { index: 1, fraction: 0, size: 1 / 10 });
    relocate(renderer, { index: -1 });
    expect(reports).toEqual([{ current: 13, total: 22 }, null]);

    counter.scheduleRefinement();
    counter.scheduleRefinement();
    vi.advanceTimersByTime(359);
    expect(reports.length).toBe(2);
    vi.advanceTimersByTime(1);
    // The last good detail, rebuilt from page 6 of 10 text pages.
    expect(reports).toEqual([{ current: 13, total: 22 }, null, { current: 18, total: 22 }]);
  });

  it("forgets its measures and reports null", () => {
    const renderer = makeRenderer({ clientWidth: 1000, clientHeight: 700 });
    const counter = start(renderer);
    relocate(renderer, { index: 0, fraction: 0, size: 1 / 10 });
    expect(counter.hasMeasures).toBe(true);
    counter.forget();
    expect(counter.hasMeasures).toBe(false);
    expect(reports.at(-1)).toBeNull();
  });

  it("after stop, neither a pending refinement nor a relocate reports anything", () => {
    const renderer = makeRenderer({ clientWidth: 1000, clientHeight: 700 });
    const counter = start(renderer);
    relocate(renderer, { index: 0, fraction: 0, size: 1 / 10 });
    counter.scheduleRefinement();
    counter.stop();
    relocate(renderer, { index: 1, fraction: 0, size: 1 / 10 });
    vi.advanceTimersByTime(1000);
    expect(reports.length).toBe(1);
  });

  it("stays hidden until the sections are weighed, then reports the position it was left at", async () => {
    const renderer = makeRenderer({ clientWidth: 1000, clientHeight: 700 });
    let weighed: (weights: number[]) => void = () => undefined;
    start(renderer, new Promise((resolve) => (weighed = resolve)));
    relocate(renderer, { index: 1, fraction: 0, size: 1 / 10 });
    expect(reports).toEqual([null]);
    weighed([30000, 30000]);
    for (let tick = 0; tick < 5; tick += 1) await Promise.resolve();
    expect(reports).toEqual([null, { current: 13, total: 22 }]);
  });
});
