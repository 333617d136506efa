// A very large section (a 2 MB file of 4,500 endnotes) laid out in parts: the engine lays a
// section out whole before it shows any of it, for seconds, so only the part around the target
// is laid out and the others wait hidden. The document itself stays whole: every CFI, highlight
// and search result still names the same nodes, and a hidden part is shown when the reader
// reaches it by turning the page, by a link, by the contents or by a saved position.
import type { BookRenderer, RendererTarget } from "foliate-js/view.js";
import { LARGE_SECTION_BYTES } from "./largeSections";

/** About how much text one part holds. */
export const PART_TEXT_LENGTH = 48 * 1024;

const HIDDEN_ATTRIBUTE = "data-lumenpage-part-hidden";
const HIDDEN_STYLE = `[${HIDDEN_ATTRIBUTE}] { display: none !important; }`;

interface Part {
  first: number;
  last: number;
  /** Text before the part and in it, for the position within the section. */
  before: number;
  length: number;
}

interface PartedDocument {
  doc: Document;
  blocks: Element[];
  parts: Part[];
  total: number;
  shown: number;
}

type Anchor = unknown;
type Target = RendererTarget;

/** What of the renderer the parts use. */
export type PartedRenderer = HTMLElement &
  Pick<BookRenderer, "goTo" | "next" | "prev" | "getContents" | "page" | "pages" | "start" | "end" | "viewSize" | "scrolled">;

/**
 * The element whose children carry the section's bulk: from the body down, through any element
 * that holds nearly all of its parent's text in one child (a section around a list of notes).
 */
function findBlocks(doc: Document): Element[] {
  let container: Element | null = doc.body;
  for (let depth = 0; container && depth < 8; depth += 1) {
    const children: Element[] = Array.from(container.children);
    const total: number = container.textContent?.length ?? 0;
    const main: Element | undefined = children.find((child) => (child.textContent?.length ?? 0) > total * 0.9);
    if (!main || children.length > 8) break;
    container = main;
  }
  return container ? Array.from(container.children) : [];
}

function splitParts(blocks: Element[]): { parts: Part[]; total: number } {
  const parts: Part[] = [];
  let total = 0;
  let start = 0;
  let length = 0;
  blocks.forEach((block, n) => {
    length += block.textContent?.length ?? 0;
    if (length >= PART_TEXT_LENGTH || n === blocks.length - 1) {
      parts.push({ first: start, last: n, before: total, length });
      total += length;
      start = n + 1;
      length = 0;
    }
  });
  return { parts, total };
}

/**
 * The most text the renderer lays out at once in a section of `markupBytes` bytes of markup: its
 * largest part when it is laid out in parts, else all of its text.
 */
export function textLaidOutAtOnce(doc: Document, markupBytes: number): number {
  const total = (doc.body ?? doc.documentElement)?.textContent?.length ?? 0;
  if (markupBytes < LARGE_SECTION_BYTES || !doc.body || !doc.head) return total;
  const { parts } = splitParts(findBlocks(doc));
  return parts.length < 2 ? total : parts.reduce((most, part) => Math.max(most, part.length), 0);
}

/** The block (index in `blocks`) that holds `node`, or -1. */
function blockOf(blocks: Element[], node: Node | null): number {
  if (!node) return -1;
  const parent = blocks[0]?.parentNode;
  let child: Node | null = node;
  while (child && child.parentNode !== parent) child = child.parentNode;
  return child ? blocks.indexOf(child as Element) : -1;
}

/** The node a navigation target names, read from the document before it is laid out. */
function anchorNode(doc: Document, anchor: Anchor): Node | number | null {
  const value = typeof anchor === "function" ? (anchor as (doc: Document) => unknown)(doc) : anchor;
  if (typeof value === "number") return value;
  if (value && typeof value === "object") {
    if ("startContainer" in value) return (value as Range).startContainer;
    if ("nodeType" in value) return value as Node;
  }
  return null;
}

export class SectionParts {
  private parted: PartedDocument | null = null;
  private pending: Target | null = null;
  private shownIndex = -1;

  constructor(
    private readonly renderer: PartedRenderer,
    private readonly sizeOf: (index: number) => number,
  ) {
    const goTo = renderer.goTo.bind(renderer);
    renderer.goTo = async (target: Target) => {
      this.pending = target && typeof target === "object" ? target : null;
      if (this.parted && this.pending?.index === this.shownIndex) this.showTarget(this.pending.anchor);
      // a fraction names a place in the whole section; the renderer lays out the part shown
      const anchor = this.pending?.anchor;
      if (typeof anchor !== "number") return goTo(target);
      return goTo({ ...target, anchor: (doc: Document) => this.fractionInPart(doc, anchor) });
    };
    const next = renderer.next.bind(renderer);
    renderer.next = (distance?: number) => this.turnIntoPart(1) ?? next(distance);
    const prev = renderer.prev.bind(renderer);
    renderer.prev = (distance?: number) => this.turnIntoPart(-1) ?? prev(distance);
    // before the view reads it: the position within the whole section, not within the part shown
    renderer.getRootNode().addEventListener("relocate", (event) => this.correctFraction(event), { capture: true });
  }

  /** A section document the renderer has loaded and not yet laid out. */
  prepare(doc: Document, index: number): void {
    const previous = this.shownIndex;
    this.shownIndex = index;
    this.parted = null;
    const target = this.pending?.index === index ? this.pending : null;
    this.pending = null;
    if (this.sizeOf(index) < LARGE_SECTION_BYTES || !doc.body || !doc.head) return;
    const blocks = findBlocks(doc);
    const { parts, total } = splitParts(blocks);
    if (parts.length < 2) return;
    const style = doc.createElement("style");
    style.textContent = HIDDEN_STYLE;
    doc.head.append(style);
    this.parted = { doc, blocks, parts, total, shown: -1 };
    // entered by a turn: its first part going forward, its last going back
    if (target) this.showTarget(target.anchor);
    else this.show(previous > index ? parts.length - 1 : 0);
  }

  private showTarget(anchor: Anchor): void {
    const parted = this.parted;
    if (!parted) return;
    let node: Node | number | null = null;
    try {
      node = anchorNode(parted.doc, anchor);
    } catch {
      node = null;
    }
    if (typeof node === "number") {
      const text = Math.min(1, Math.max(0, node)) * parted.total;
      const part = parted.parts.findIndex((p) => text < p.before + p.length);
      this.show(part < 0 ? parted.parts.length - 1 : part);
      return;
    }
    const block = blockOf(parted.blocks, node);
    // a target outside the parted blocks (the heading before them): the first part
    const part = block < 0 ? 0 : parted.parts.findIndex((p) => block >= p.first && block <= p.last);
    this.show(Math.max(0, part));
  }

  /** The place in the part shown of a fraction of the whole section `doc`. */
  private fractionInPart(doc: Document, fraction: number): number {
    const parted = this.parted;
    if (!parted || parted.doc !== doc || parted.shown < 0) return fraction;
    const part = parted.parts[parted.shown];
    const inPart = (Math.min(1, Math.max(0, fraction)) * parted.total - part.before) / part.length;
    return Math.min(1, Math.max(0, inPart));
  }

  private show(part: number): void {
    const parted = this.parted;
    if (!parted || parted.shown === part) return;
    parted.blocks.forEach((block, n) => {
      const { first, last } = parted.parts[part];
      block.toggleAttribute(HIDDEN_ATTRIBUTE, n < first || n > last);
    });
    // a list numbers its items on from the first one shown
    const first = parted.blocks[parted.parts[part].first];
    const list = first.parentElement;
    if (first.localName === "li" && list?.localName === "ol" && !first.hasAttribute("value")) {
      const start = Number(list.getAttribute("start") ?? 1) || 1;
      first.setAttribute("value", String(start + parted.parts[part].first));
      first.setAttribute("data-lumenpage-part-value", "");
    }
    for (const item of parted.doc.querySelectorAll("[data-lumenpage-part-value]")) {
      if (item === first) continue;
      item.removeAttribute("value");
      item.removeAttribute("data-lumenpage-part-value");
    }
    parted.shown = part;
  }

  /**
   * At the end of the part shown (or its start going back), shows the next one: the turn, which
   * ends once it is placed; null where the renderer turns on its own.
   */
  private turnIntoPart(direction: 1 | -1): Promise<void> | null {
    const parted = this.parted;
    const { renderer } = this;
    if (!parted || renderer.getContents()[0]?.doc !== parted.doc) return null;
    const atEdge = renderer.scrolled
      ? direction === 1
        ? (renderer.viewSize ?? 0) - (renderer.end ?? 0) <= 2
        : (renderer.start ?? 0) <= 0
      : direction === 1
        ? (renderer.page ?? 0) >= (renderer.pages ?? 0) - 2
        : (renderer.page ?? 0) <= 1;
    const part = parted.shown + direction;
    if (!atEdge || part < 0 || part >= parted.parts.length) return null;
    this.show(part);
    const edge = parted.blocks[direction === 1 ? parted.parts[part].first : parted.parts[part].last];
    const anchor =
      direction === 1
        ? edge
        : (() => {
            const range = parted.doc.createRange();
            range.selectNodeContents(edge);
            range.collapse(false);
            return range;
          })();
    return this.goToShown(anchor);
  }

  private async goToShown(anchor: Node | Range): Promise<void> {
    const index = this.shownIndex;
    this.pending = null;
    await this.renderer.goTo({ index, anchor: () => anchor });
  }

  private correctFraction(event: Event): void {
    const parted = this.parted;
    if (event.target !== this.renderer || !parted || parted.shown < 0) return;
    const detail = (event as CustomEvent<{ index?: number; fraction?: number; size?: number }>).detail;
    if (!detail || detail.index !== this.shownIndex || typeof detail.fraction !== "number") return;
    const part = parted.parts[parted.shown];
    const share = part.length / parted.total;
    detail.fraction = (part.before + detail.fraction * part.length) / parted.total;
    if (typeof detail.size === "number") detail.size *= share;
  }
}
