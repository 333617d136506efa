// The renderer of a book whose spine items differ in layout: each run of reflowable sections is
// laid out by foliate's paginator (with the reader's styles, flow and page turns), each run of
// fixed pages by its fixed-layout renderer, and turning, jumps and the events the view listens to
// go across from one to the other as if one renderer showed the whole book.
import "foliate-js/paginator.js";
import "foliate-js/fixed-layout.js";
import type { BookSection } from "foliate-js/epub.js";
import type { BookRenderer, RendererTarget } from "foliate-js/view.js";
import { MIXED_LAYOUT_TAG, centreLonePage, fixedSections, layoutRuns, pairFromFirstPage, type LayoutBook, type Run } from "./sectionLayouts";

type Section = Pick<BookSection, "linear" | "pageSpread">;

interface MixedBook extends LayoutBook {
  sections: Section[];
  dir?: unknown;
  rendition?: { layout?: unknown } | null;
  transformTarget?: EventTarget;
}

type Target = RendererTarget;

/** The paginator and the fixed-layout renderer, each showing its runs. */
type ChildRenderer = BookRenderer;

const FORWARDED_ATTRIBUTES = ["flow", "animated", "gap", "margin", "max-inline-size", "max-block-size", "max-column-count", "zoom"];
const CHILD_EVENTS = ["load", "relocate", "create-overlayer"];

/** A section that the paginator takes for non-linear, so that it never turns into it. */
const outOfRun = (section: Section): Section => Object.create(section, { linear: { value: "no" } }) as Section;

class MixedLayoutRenderer extends HTMLElement {
  static observedAttributes = FORWARDED_ATTRIBUTES;
  #root = this.attachShadow({ mode: "closed" });
  #book: MixedBook | null = null;
  #runs: Run[] = [];
  #paginator: ChildRenderer | null = null;
  #fixed: ChildRenderer | null = null;
  #run: Run | null = null;

  constructor() {
    super();
    const style = document.createElement("style");
    style.textContent = `:host { display: block; position: relative; width: 100%; height: 100%; overflow: hidden; }
      .layout { position: absolute; inset: 0; width: 100%; height: 100%; }
      .layout[inert] { visibility: hidden; }`;
    this.#root.append(style);
  }

  attributeChangedCallback(name: string, _old: string | null, value: string | null): void {
    for (const child of [this.#paginator, this.#fixed]) if (child) this.#copyAttribute(child, name, value);
  }

  open(book: MixedBook): void {
    this.#book = book;
    this.#runs = layoutRuns(fixedSections(book));
    const paginator = this.#makeChild("foliate-paginator");
    // opened once: it listens to the book's style sheets as they load
    paginator.open({ dir: book.dir, sections: book.sections, transformTarget: book.transformTarget });
    this.#paginator = paginator;
  }

  #makeChild(tag: string): ChildRenderer {
    const child = document.createElement(tag) as ChildRenderer;
    child.className = "layout";
    child.inert = true;
    for (const name of FORWARDED_ATTRIBUTES) this.#copyAttribute(child, name, this.getAttribute(name));
    for (const type of CHILD_EVENTS) child.addEventListener(type, (event) => this.#forward(child, event as CustomEvent));
    this.#root.append(child);
    return child;
  }

  #copyAttribute(child: HTMLElement, name: string, value: string | null): void {
    if (value === null) child.removeAttribute(name);
    else child.setAttribute(name, value);
  }

  /** An event of the child on screen, as this renderer's, with the book's section index. */
  #forward(child: ChildRenderer, event: CustomEvent): void {
    if (child !== this.#active || !this.#run) return;
    const detail = event.detail as { index?: unknown } | null;
    const offset = child === this.#fixed ? this.#run.start : 0;
    const forwarded =
      detail && typeof detail.index === "number" && offset ? { ...detail, index: detail.index + offset } : detail;
    this.dispatchEvent(new CustomEvent(event.type, { detail: forwarded }));
  }

  get #active(): ChildRenderer | null {
    if (!this.#run) return null;
    return this.#run.fixed ? this.#fixed : this.#paginator;
  }

  #runOf(index: number): Run | undefined {
    return this.#runs.find((run) => index >= run.start && index < run.end);
  }

  /** The nearest linear section beyond the run on screen in this direction. */
  #beyond(run: Run, dir: 1 | -1): number | undefined {
    const sections = this.#book?.sections ?? [];
    for (let index = dir > 0 ? run.end : run.start - 1; index >= 0 && index < sections.length; index += dir) {
      if (sections[index]?.linear !== "no") return index;
    }
    return undefined;
  }

  /** Puts the renderer of this run on screen. */
  #enter(run: Run): ChildRenderer {
    const book = this.#book as MixedBook;
    if (run === this.#run) return this.#active as ChildRenderer;
    this.#run = run;
    const paginator = this.#paginator as ChildRenderer;
    if (run.fixed) {
      this.#dropFixed();
      // the run's own views of its sections: where they sit is the run's, not the book's
      const sections = book.sections.slice(run.start, run.end).map((section) => Object.create(section) as Section);
      centreLonePage(sections);
      pairFromFirstPage(sections, book.dir);
      const fixed = this.#makeChild("foliate-fxl");
      fixed.open({ dir: book.dir, rendition: book.rendition, sections });
      this.#fixed = fixed;
      fixed.inert = false;
      paginator.inert = true;
      return fixed;
    }
    paginator.sections = book.sections.map((section, index) =>
      index >= run.start && index < run.end ? section : outOfRun(section),
    );
    paginator.inert = false;
    this.#dropFixed();
    return paginator;
  }

  #dropFixed(): void {
    this.#fixed?.destroy();
    this.#fixed?.remove();
    this.#fixed = null;
  }

  async goTo(target: Target | Promise<Target>): Promise<void> {
    const resolved = await target;
    const index = resolved?.index;
    const run = typeof index === "number" ? this.#runOf(index) : undefined;
    if (!run) return;
    const child = this.#enter(run);
    await child.goTo(run.fixed ? { ...resolved, index: index - run.start } : resolved);
  }

  next(distance?: number): Promise<void> {
    return this.#turn(1, distance);
  }

  prev(distance?: number): Promise<void> {
    return this.#turn(-1, distance);
  }

  async #turn(dir: 1 | -1, distance?: number): Promise<void> {
    const run = this.#run;
    const child = this.#active;
    if (!run || !child) {
      const first = this.#book?.sections.findIndex((section) => section.linear !== "no") ?? -1;
      if (first >= 0) await this.goTo({ index: first });
      return;
    }
    const beyond = this.#beyond(run, dir);
    const fromEdge = { index: beyond as number, anchor: dir > 0 ? () => 0 : () => 1 };
    if (!run.fixed) {
      if (beyond !== undefined && this.#atRunEdge(child, dir)) return this.goTo(fromEdge);
      return dir > 0 ? child.next(distance) : child.prev(distance);
    }
    // the fixed-layout renderer reports every page it turns to, and nothing past its last spread
    let moved = false;
    const onRelocate = () => (moved = true);
    child.addEventListener("relocate", onRelocate);
    try {
      await (dir > 0 ? child.next() : child.prev());
    } finally {
      child.removeEventListener("relocate", onRelocate);
    }
    if (!moved && beyond !== undefined && this.#run === run) await this.goTo(fromEdge);
  }

  /** Whether the paginator shows the first (or last) page of its run. */
  #atRunEdge(paginator: ChildRenderer, dir: 1 | -1): boolean {
    if (paginator.getContents().length === 0) return false;
    if (this.getAttribute("flow") === "scrolled") {
      const { start = 0, end = 0, viewSize = 0 } = paginator;
      return dir > 0 ? viewSize - end <= 2 : start <= 0;
    }
    return Boolean(dir > 0 ? paginator.atEnd : paginator.atStart);
  }

  getContents(): { doc?: Document; index?: number }[] {
    const child = this.#active;
    if (!child || !this.#run) return [];
    const offset = this.#run.fixed ? this.#run.start : 0;
    return child.getContents().map((content) =>
      typeof content.index === "number" ? { ...content, index: content.index + offset } : content,
    );
  }

  setStyles(styles: string): void {
    this.#paginator?.setStyles?.(styles);
  }

  #paginated<K extends "page" | "pages" | "start" | "end" | "size" | "viewSize">(key: K): number | undefined {
    return this.#run && !this.#run.fixed ? this.#paginator?.[key] : undefined;
  }

  get page() {
    return this.#paginated("page");
  }
  get pages() {
    return this.#paginated("pages");
  }
  get start() {
    return this.#paginated("start");
  }
  get end() {
    return this.#paginated("end");
  }
  get size() {
    return this.#paginated("size");
  }
  get viewSize() {
    return this.#paginated("viewSize");
  }

  destroy(): void {
    try {
      this.#paginator?.destroy();
    } catch (error) {
      // nothing to tear down when it never showed a section
      console.warn(error);
    }
    this.#dropFixed();
  }
}

if (!customElements.get(MIXED_LAYOUT_TAG)) customElements.define(MIXED_LAYOUT_TAG, MixedLayoutRenderer);
