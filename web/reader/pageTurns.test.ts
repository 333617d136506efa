import { describe, expect, it } from "vitest";
import { PageTurns, type TurnStep } from "./pageTurns";

/** A renderer whose turns end only when the test says so; it records each one. */
function heldRenderer() {
  const made: TurnStep[] = [];
  const ends: (() => void)[] = [];
  let active = true;
  const start = (step: TurnStep) => {
    made.push(step);
    return new Promise<void>((resolve) => ends.push(resolve));
  };
  return {
    made,
    deactivate: () => (active = false),
    /** Ends the running turn and lets the queue go on. */
    async endTurn() {
      ends.shift()?.();
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    },
    target: { isActive: () => active, next: () => start(1), prev: () => start(-1) },
  };
}

describe("PageTurns", () => {
  it.each<[string, TurnStep[], TurnStep[]]>([
    ["a press during a turn is made after it", [1, 1], [1, 1]],
    ["more presses one way wait as one", [1, 1, 1, 1], [1, 1]],
    ["a press the other way cancels the waiting one", [1, 1, -1], [1]],
    ["a press the other way with none waiting goes back", [1, -1], [1, -1]],
    ["back then forward twice waits one forward", [-1, 1, 1], [-1, 1]],
  ])("%s", async (_name, presses, expected) => {
    const renderer = heldRenderer();
    const turns = new PageTurns(renderer.target);
    const settled = presses.map((step) => turns.turn(step));
    expect(renderer.made).toEqual(presses.slice(0, 1));
    expect(turns.busy).toBe(true);
    while (renderer.made.length < expected.length + 1 && turns.busy) await renderer.endTurn();
    await Promise.all(settled);
    expect(renderer.made).toEqual(expected);
    expect(turns.busy).toBe(false);
  });

  it("takes a new press at once after the last turn has ended", async () => {
    const renderer = heldRenderer();
    const turns = new PageTurns(renderer.target);
    const first = turns.turn(1);
    await renderer.endTurn();
    await first;
    void turns.turn(-1);
    expect(renderer.made).toEqual([1, -1]);
  });

  it("drops the waiting turn for a jump and settles when the running one ends", async () => {
    const renderer = heldRenderer();
    const turns = new PageTurns(renderer.target);
    void turns.turn(1);
    void turns.turn(1);
    let settled = false;
    const jump = turns.settle().then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await renderer.endTurn();
    await jump;
    expect(renderer.made).toEqual([1]);
  });

  it("makes no waiting turn once its book is closed, and goes on after a failed turn", async () => {
    const renderer = heldRenderer();
    const turns = new PageTurns(renderer.target);
    const first = turns.turn(1);
    void turns.turn(1);
    renderer.deactivate();
    await renderer.endTurn();
    await first;
    expect(renderer.made).toEqual([1]);

    const failing = new PageTurns({ isActive: () => true, next: () => Promise.reject(new Error("x")), prev: () => Promise.resolve() });
    await expect(failing.turn(1)).rejects.toThrow("x");
    expect(failing.busy).toBe(false);
  });
});
