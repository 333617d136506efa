// What each spine section weighs in the page count before it has been displayed: the length of
// its text, since markup, inline pictures and data URLs fill no pages; one page for a fixed-layout
// section and for a section without text (a picture, a drawing); nothing for a non-linear one.

import { nextTask } from "../../shared/nextTask";
import { fixedSections, type LayoutBook } from "../layout/sectionLayouts";

/** A text length in characters, "page" for a section that counts as one page, 0 for none. */
export type SectionWeight = number | "page";

export interface WeighedBook extends LayoutBook {
  resources?: LayoutBook["resources"] & {
    getItemByHref?: (href: string) => { mediaType?: unknown } | null | undefined;
  };
  loadText?: (name: string) => Promise<string | null> | string | null;
}

const MARKUP_TYPE = /^(text\/html|application\/xhtml\+xml|image\/svg\+xml|text\/xml|application\/xml|[a-z]+\/[a-z.+-]*\+xml)$/;

const closingTag = (name: string) => new RegExp(`</${name}[\\s>]`, "gi");
const BODY_START = /<body[\s>/]/i;

/**
 * Characters of text in a markup document: white space collapsed, an entity one character, the
 * head, comments, scripts and styles left out. A scan rather than a parse: it runs over every
 * section of the book and never builds a document.
 */
export function textLength(markup: string): number {
  const bodyAt = markup.search(BODY_START);
  let at = bodyAt < 0 ? 0 : bodyAt;
  let count = 0;
  let afterSpace = true;
  while (at < markup.length) {
    const code = markup.charCodeAt(at);
    if (code === 60 /* < */) {
      if (markup.startsWith("<!--", at)) {
        const end = markup.indexOf("-->", at + 4);
        at = end < 0 ? markup.length : end + 3;
        continue;
      }
      const tagEnd = markup.indexOf(">", at);
      if (tagEnd < 0) break;
      const skipped = /^<(script|style)[\s>/]/i.exec(markup.slice(at, at + 8))?.[1];
      at = tagEnd + 1;
      if (skipped) {
        const closing = closingTag(skipped);
        closing.lastIndex = at;
        at = closing.exec(markup)?.index ?? markup.length;
      }
      continue;
    }
    if (code === 32 || code === 9 || code === 10 || code === 13 || code === 12) {
      if (!afterSpace) count += 1;
      afterSpace = true;
      at += 1;
      continue;
    }
    if (code === 38 /* & */) {
      const semicolon = markup.indexOf(";", at);
      if (semicolon > at && semicolon - at <= 32) at = semicolon;
    }
    count += 1;
    afterSpace = false;
    at += 1;
  }
  return afterSpace && count > 0 ? count - 1 : count;
}

async function weighSection(book: WeighedBook, section: unknown, fixed: boolean): Promise<SectionWeight> {
  if (section === null || typeof section !== "object") return 0;
  const { linear, id } = section as { linear?: unknown; id?: unknown };
  if (linear === "no") return 0;
  if (fixed || typeof id !== "string") return "page";
  const item = book.resources?.getItemByHref?.call(book.resources, id);
  const type = typeof item?.mediaType === "string" ? item.mediaType.split(";")[0].trim().toLowerCase() : "";
  if (!MARKUP_TYPE.test(type) || typeof book.loadText !== "function") return "page";
  try {
    const markup = await book.loadText(id);
    const length = typeof markup === "string" ? textLength(markup) : 0;
    return length > 0 ? length : "page";
  } catch {
    return "page";
  }
}

/** The longest stretch of weighing between two tasks of the page. */
export const WEIGHING_SLICE_MS = 50;

/**
 * The weight of every section, in spine order. A book of thousands of sections is a long chain of
 * reads: the page's other tasks come in every `WEIGHING_SLICE_MS`. Once `stopped` says so (the book
 * was closed) no more sections are read, and what is given is not whole.
 */
export async function weighSections(book: WeighedBook, stopped: () => boolean = () => false): Promise<SectionWeight[]> {
  const sections = Array.isArray(book.sections) ? book.sections : [];
  const fixed = fixedSections(book);
  const weights: SectionWeight[] = [];
  let sliceStart = performance.now();
  for (const [index, section] of sections.entries()) {
    if (stopped()) break;
    // one section at a time: a book's whole text is never held at once
    weights.push(await weighSection(book, section, fixed[index] ?? false));
    if (performance.now() - sliceStart < WEIGHING_SLICE_MS) continue;
    await nextTask();
    sliceStart = performance.now();
  }
  return weights;
}
