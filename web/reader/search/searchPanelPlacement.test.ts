import { describe, expect, it } from "vitest";
import { MIN_PANEL_HEIGHT, USUAL_PLACEMENT, placeSearchPanel } from "./searchPanelPlacement";

// a panel 432 px wide under its trigger at the right of a 1280 px window, from 64 to 608 px down
const panel = { left: 832, top: 64, right: 1264, bottom: 608 };
const word = (left: number, top: number) => ({ left, top, right: left + 60, bottom: top + 20 });

describe("placeSearchPanel", () => {
  it.each([
    ["a match beside the panel leaves it where it is", word(400, 200), USUAL_PLACEMENT],
    ["a match below the panel too", word(900, 700), USUAL_PLACEMENT],
    // the panel's right edge 9 px left of the match: 1264 - (900 - 9) = 373
    ["a match under it moves it to end just left of the match", word(900, 200), { shift: 373, maxHeight: null }],
    ["so does one just beside it, within the space kept around a match", word(770, 200), { shift: 503, maxHeight: null }],
  ])("%s", (_name, hit, placement) => {
    expect(placeSearchPanel(panel, hit, 1280)).toEqual(placement);
  });

  it("reads the sides of a DOMRect", () => {
    const rect = new DOMRect(panel.left, panel.top, panel.right - panel.left, panel.bottom - panel.top);
    expect(placeSearchPanel(rect, word(900, 200), 1280)).toEqual({ shift: 373, maxHeight: null });
  });

  it("moves it right of a match when that is nearer and the window holds it", () => {
    // a panel in the middle of a 1120 px window, over a match at its left part
    const middle = { left: 254, top: 60, right: 686, bottom: 317 };
    expect(placeSearchPanel(middle, word(455, 115), 1120)).toEqual({ shift: -(455 + 60 + 9 - 254), maxHeight: null });
    // with a match at its right part, left of it is nearer
    expect(placeSearchPanel(middle, word(600, 115), 1120)).toEqual({ shift: 686 - (600 - 9), maxHeight: null });
  });

  // a narrow window: the panel covers the middle on either side
  const narrow = { left: 272, top: 64, right: 704, bottom: 608 };

  it("shortens the panel to end above a match that no side leaves clear", () => {
    expect(placeSearchPanel(narrow, word(400, 500), 720)).toEqual({ shift: 0, maxHeight: 500 - 8 - 64 });
  });

  it("keeps the usual place when no placement would leave the panel its least height", () => {
    expect(placeSearchPanel(narrow, word(400, 64 + MIN_PANEL_HEIGHT), 720)).toEqual(USUAL_PLACEMENT);
  });
});
