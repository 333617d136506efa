// @vitest-environment node
import { describe, expect, it } from "vitest";
import { toPercent } from "./percent";

describe("toPercent", () => {
  it.each([
    [0, 0],
    [0.004, 0],
    [0.005, 1],
    [0.125, 13],
    [0.555, 56],
    [1, 100],
    [1.4, 100],
    [-0.2, 0],
  ])("shows %s as %s%%", (fraction, percent) => expect(toPercent(fraction)).toBe(percent));
});
