import { describe, expect, it } from "vitest";
import { screenReducer, type ScreenEvent, type ScreenState } from "./screenState";

const ALL: ScreenState[] = ["initializing", "idle", "error", "picking", "loading", "ready"];

describe("screenReducer", () => {
  const rows: Array<[string, ScreenState, ScreenEvent, ScreenState]> = [
    ["start done", "initializing", { type: "loaded" }, "idle"],
    ["late start result keeps a newer screen", "ready", { type: "loaded" }, "ready"],
    ["start failed", "initializing", { type: "failed" }, "error"],
    ["import from the library", "idle", { type: "pick" }, "picking"],
    ["import after an error", "error", { type: "pick" }, "picking"],
    ["import from the reader", "ready", { type: "pick" }, "picking"],
    ["second import while picking", "picking", { type: "pick" }, "picking"],
    ["import while loading", "loading", { type: "pick" }, "loading"],
    ["cancel with a book open", "picking", { type: "cancel", bookOpen: true }, "ready"],
    ["cancel without a book", "picking", { type: "cancel", bookOpen: false }, "idle"],
    ["picked file goes to the reader", "picking", { type: "load" }, "loading"],
    ["open from the library", "idle", { type: "open" }, "loading"],
    ["open while picking", "picking", { type: "open" }, "picking"],
    ["open while loading", "loading", { type: "open" }, "loading"],
    ["opened", "loading", { type: "opened" }, "ready"],
    ["opening failed", "loading", { type: "failed" }, "error"],
    ["close", "ready", { type: "closed" }, "idle"],
  ];
  it.each(rows)("%s", (_name, from, event, to) => {
    expect(screenReducer(from, event)).toBe(to);
  });

  it("leaves every screen but picking alone on a cancel", () => {
    for (const state of ALL.filter((s) => s !== "picking")) {
      expect(screenReducer(state, { type: "cancel", bookOpen: true })).toBe(state);
    }
  });
});
