// Where the search panel stands once the reader has jumped to a match, so that the match stays in
// sight: under its trigger as always, else moved sideways to the nearer side of the match that
// holds it inside the window, else shortened to end above the match. The panel hangs from the
// header over the book, and a match near the top of the page would otherwise lie under it.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface SearchPanelPlacement {
  /** How far left of its usual place the panel stands, in CSS pixels (right when below 0). */
  shift: number;
  /** The panel's greatest height, when it is shortened; null when it keeps its own. */
  maxHeight: number | null;
}

export const USUAL_PLACEMENT: SearchPanelPlacement = { shift: 0, maxHeight: null };

/** The space kept between the panel and the window's edge (1rem). */
const WINDOW_MARGIN = 16;
/** The space kept around the match. */
const CLEARANCE = 8;
/** The least height of a shortened panel: its header, the form and a result or two. */
export const MIN_PANEL_HEIGHT = 180;

const overlaps = (a: Box, b: Box) =>
  a.left < b.right + CLEARANCE && b.left - CLEARANCE < a.right && a.top < b.bottom + CLEARANCE && b.top - CLEARANCE < a.bottom;

/**
 * The placement that keeps `hit` out from under the panel. `panel` is where the panel stands in
 * its usual place; both are in the window's CSS pixels, in a window `windowWidth` wide. The usual
 * place when nothing keeps the match in sight.
 */
export function placeSearchPanel(panel: Box, hit: Box, windowWidth: number): SearchPanelPlacement {
  // named one by one: the panel may be a DOMRect, whose sides are no own properties to spread
  const at = (shift: number): Box => ({ left: panel.left - shift, top: panel.top, right: panel.right - shift, bottom: panel.bottom });
  if (!overlaps(at(0), hit)) return USUAL_PLACEMENT;
  const fits = (shift: number) => {
    const moved = at(shift);
    return moved.left >= WINDOW_MARGIN && moved.right <= windowWidth - WINDOW_MARGIN && !overlaps(moved, hit);
  };
  // ending just left of the match, or starting just right of it; the nearer first
  const sideways = [panel.right - (hit.left - CLEARANCE - 1), panel.left - (hit.right + CLEARANCE + 1)]
    .map(Math.ceil)
    .filter(fits)
    .sort((a, b) => Math.abs(a) - Math.abs(b));
  if (sideways.length) return { shift: sideways[0], maxHeight: null };
  const height = hit.top - CLEARANCE - panel.top;
  if (height >= MIN_PANEL_HEIGHT && height < panel.bottom - panel.top) return { shift: 0, maxHeight: Math.floor(height) };
  return USUAL_PLACEMENT;
}
