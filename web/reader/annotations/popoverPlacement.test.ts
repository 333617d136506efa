import { describe, expect, it } from "vitest";
import { placeAnnotationPopover } from "./popoverPlacement";

const rect = (left: number, top: number, width = 100, height = 20) => ({
  left,
  top,
  width,
  height,
  right: left + width,
  bottom: top + height,
});
const WINDOW = { width: 1120, height: 760 };

describe("placeAnnotationPopover", () => {
  it.each([
    {
      name: "a passage near the top with more room below goes below",
      anchor: rect(400, 60), editor: false,
      placed: { above: false, left: 450, top: 92, width: 330, maxHeight: 660 },
    },
    {
      name: "a passage near the bottom goes above",
      anchor: rect(400, 700), editor: false,
      placed: { above: true, left: 450, top: 688, width: 330, maxHeight: 680 },
    },
    {
      name: "150 pixels of room above are enough with the editor closed",
      anchor: rect(400, 170), editor: false,
      placed: { above: true, left: 450, top: 158, width: 330, maxHeight: 170 },
    },
    {
      name: "with the editor open the same passage goes below",
      anchor: rect(400, 170), editor: true,
      placed: { above: false, left: 450, top: 202, width: 330, maxHeight: 550 },
    },
    {
      name: "with the editor open, 330 pixels above are enough",
      anchor: rect(400, 350), editor: true,
      placed: { above: true, left: 450, top: 338, width: 330, maxHeight: 330 },
    },
    {
      // 300 pixels above, short of the 330 the editor needs, but more than the 290 below
      name: "with the editor open, more room above than below wins",
      anchor: rect(400, 320, 100, 130), editor: true,
      placed: { above: true, left: 450, top: 308, width: 330, maxHeight: 300 },
    },
    {
      name: "a passage at the left edge keeps the panel 12 pixels inside",
      anchor: rect(0, 300, 10), editor: false,
      placed: { above: true, left: 177, top: 288, width: 330, maxHeight: 280 },
    },
    {
      name: "a passage at the right edge keeps the panel 12 pixels inside",
      anchor: rect(1100, 300, 20), editor: false,
      placed: { above: true, left: 943, top: 288, width: 330, maxHeight: 280 },
    },
    {
      name: "no room on either side still gets 170 pixels",
      anchor: rect(400, 10, 100, 740), editor: false,
      placed: { above: false, left: 450, top: 762, width: 330, maxHeight: 170 },
    },
  ])("$name", ({ anchor, editor, placed }) => {
    expect(placeAnnotationPopover(anchor, WINDOW, editor)).toEqual(placed);
  });

  it.each([rect(0, 100, 5), rect(140, 300), rect(280, 500, 20)])(
    "in a window 300 pixels wide the panel is 276 wide and centred at 150 (%o)",
    (anchor) => {
      const placed = placeAnnotationPopover(anchor, { width: 300, height: 700 }, false);
      expect(placed.width).toBe(276);
      expect(placed.left).toBe(150);
    },
  );
});
