import { describe, expect, it, vi } from "vitest";
import { goToTarget, isBookSection, isShownSection, lackingSections } from "./bookTargets";

describe("lackingSections", () => {
  it("names the sections without bytes and leaves the reading order as it is", () => {
    const sections = [{ size: 10 }, { size: 0 }, { size: 5, linear: "no" }, {}, { size: Number.NaN }];
    expect([...lackingSections(sections, () => false)]).toEqual([1, 3, 4]);
    expect(sections.map((section) => section.linear)).toEqual([undefined, undefined, "no", undefined, undefined]);
  });

  it("leaves out a section whose page the reader writes itself", () => {
    const sections = [{ id: "a.json", size: 0 }, { id: "b.xhtml", size: 0 }];
    expect([...lackingSections(sections, ({ id }) => id === "a.json")]).toEqual([1]);
  });
});

describe("goToTarget", () => {
  const view = (resolved: number | undefined, moved: unknown) => ({
    book: { sections: [{}, {}, {}] },
    resolveNavigation: () => (resolved === undefined ? undefined : { index: resolved }),
    goTo: vi.fn(() => Promise.resolve(moved)),
  });

  it("moves to a target in a section the book shows", async () => {
    const shown = view(1, { index: 1 });
    await goToTarget(shown, "c2.xhtml", "nada", new Set([2]));
    expect(shown.goTo).toHaveBeenCalledWith("c2.xhtml");
  });

  it("refuses, without moving, a target in no section or in one the book lacks", async () => {
    for (const resolved of [undefined, -1, 3, 2]) {
      const refused = view(resolved, { index: resolved });
      await expect(goToTarget(refused, "x", "nada", new Set([2]))).rejects.toThrow("nada");
      expect(refused.goTo).not.toHaveBeenCalled();
    }
  });

  it("fails when the view settles without reaching a section", async () => {
    await expect(goToTarget(view(1, undefined), "x", "nada", new Set())).rejects.toThrow("nada");
  });

  it("runs the move as a jump of the book, so that a section that fails to load fails it", async () => {
    const shown = view(1, { index: 1 });
    let jumps = 0;
    const duringJump = <T,>(jump: () => Promise<T>) => {
      jumps += 1;
      return jump();
    };
    await goToTarget({ ...shown, book: { ...shown.book, duringJump } }, "c2.xhtml", "nada", new Set());
    expect(jumps).toBe(1);
    expect(shown.goTo).toHaveBeenCalledWith("c2.xhtml");
  });

  it("knows which sections it shows", () => {
    const shown = view(0, null);
    expect([0, 1, 2, 3, 1.5, "1"].map((index) => isShownSection(shown, new Set([1]), index))).toEqual([true, false, true, false, false, false]);
    expect([0, 1, 2, 3, 1.5, "1"].map((index) => isBookSection(shown, index))).toEqual([true, true, true, false, false, false]);
  });
});
