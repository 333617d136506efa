// Where the highlight popover stands beside its passage, in CSS pixels of the viewport.
import type { PageRect } from "../readerTypes";

export interface PopoverPlacement {
  above: boolean;
  /** The panel's horizontal centre. */
  left: number;
  /** Its bottom edge when above the passage, its top edge when below. */
  top: number;
  width: number;
  maxHeight: number;
}

const MAX_WIDTH = 330;
const EDGE = 12;
const GAP = 12;
const MARGIN = 20;
const HEIGHT_CLOSED = 150;
const HEIGHT_EDITING = 330;
const MIN_HEIGHT = 170;

export function placeAnnotationPopover(
  anchor: PageRect,
  viewport: { width: number; height: number },
  editorOpen: boolean,
): PopoverPlacement {
  const width = Math.min(MAX_WIDTH, viewport.width - 2 * EDGE);
  const half = width / 2;
  const left = Math.min(viewport.width - half - EDGE, Math.max(half + EDGE, anchor.left + anchor.width / 2));
  const needed = editorOpen ? HEIGHT_EDITING : HEIGHT_CLOSED;
  const roomAbove = Math.max(0, anchor.top - MARGIN);
  const roomBelow = Math.max(0, viewport.height - anchor.bottom - MARGIN);
  const above = roomAbove >= needed || roomAbove > roomBelow;
  return {
    above,
    left,
    top: above ? anchor.top - GAP : anchor.bottom + GAP,
    width,
    maxHeight: Math.max(MIN_HEIGHT, above ? roomAbove : roomBelow),
  };
}
