// Text the engine cannot lay out in time. It lays out at once all the text of a section that the
// reader does not cut into parts: about 8 µs a character in the paginator here (a paragraph of a
// million characters, 9 s), and minutes past that (four million, or one unbroken word of a
// million: the frame of the page holds a line millions of pixels wide). Nothing the reader cuts
// holds more than a section it lays out whole, so neither may a block it cannot cut; a run of text
// with nowhere to break a line, which never fits a page, is given places to break, and one far
// longer than any word is not shown.
import { LARGE_SECTION_BYTES } from "../layout/largeSections";
import { textLaidOutAtOnce } from "../layout/sectionParts";
import { BookContentRefusal } from "./bookTextScan";

const XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

/** The most characters laid out at once: as many as the largest section laid out whole may hold. */
export const MAX_TEXT_LAID_OUT = LARGE_SECTION_BYTES;
/** The longest run of text with nowhere to break a line that is left as it is; no page is that wide. */
export const MAX_UNBROKEN_RUN = 1_000;
/**
 * The longest run with nowhere to break that is shown at all. Given places to break, a run inside
 * one text is laid out in time, but one across many elements costs the engine the square of its
 * length (48 K characters over 4,400 elements: 0.7 s; 200 K: 13 s) and the renderer a measure of
 * every element on every move. No word of a language is that long.
 */
export const MAX_SHOWN_RUN = 20_000;

/**
 * Where a line may break: white space, hyphens and the zero-width space, and the scripts whose
 * lines break between letters or by a dictionary (CJK, Thai, Lao, Khmer, Myanmar). Any other
 * letter, punctuation or symbol counts as part of one run.
 */
const BREAK = "\\s\\u00ad\\u200b\\u2010-\\u2014\\-\\u0e00-\\u0eff\\u1000-\\u109f\\u1780-\\u17ff\\u2e80-\\u9fff\\uac00-\\ud7af\\uf900-\\ufaff\\uff00-\\uffef";
const RUN = new RegExp(`[^${BREAK}]+`, "g");
const FIRST_BREAK = new RegExp(`[${BREAK}]`);
const IS_BREAK = new RegExp(`^[${BREAK}]$`);

/** The length of the run that ends the text (a run there is at most `MAX_SHOWN_RUN` long by now). */
function trailingRun(text: string): number {
  let at = text.length;
  while (at > 0 && !IS_BREAK.test(text[at - 1])) at -= 1;
  return text.length - at;
}

/**
 * Elements a run of text ends at, as the engine lays them out by default: blocks, table parts,
 * line breaks and the pictures and controls that stand in a line as one piece. A run goes on
 * through any other element (`span`, `b`, an element of a name no one knows), as it does on screen.
 */
const ENDS_RUN = new Set([
  "address", "article", "aside", "audio", "blockquote", "body", "br", "button", "canvas", "caption", "center", "col",
  "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption", "figure", "footer",
  "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "iframe", "image",
  "img", "input", "legend", "li", "listing", "main", "math", "menu", "nav", "object", "ol", "optgroup", "option", "p",
  "picture", "plaintext", "pre", "rp", "rt", "section", "select", "summary", "svg", "table", "tbody", "td", "textarea",
  "tfoot", "th", "thead", "tr", "ul", "video", "wbr", "xmp",
]);
/** Elements whose text is not laid out in lines of the page. */
const NOT_IN_LINES = new Set(["script", "style", "head", "svg", "math", "template", "noscript"]);

const nameOf = (node: Node) => (node as Element).localName?.toLowerCase() ?? "";

/** What the lines of a document hold at most. */
export interface LineMeasures {
  /** The longest run of text with nowhere to break a line, up to one past the bound. */
  run: number;
  /** The most text between two ends of a run (a block's text): what a style that keeps the text from wrapping lays out in one line. */
  block: number;
}

/**
 * The longest run of the document's text with nowhere to break a line (crossing the elements a
 * line goes on through), up to one past `bound`, and the most text of one block; one pass over
 * the document.
 */
export function measureLines(doc: Document, bound: number): LineMeasures {
  const root = doc.body ?? doc.documentElement;
  const measures = { run: 0, block: 0 };
  if (!root) return measures;
  let carried = 0;
  let inBlock = 0;
  const endRun = () => {
    carried = 0;
    inBlock = 0;
  };
  let node: Node | null = root.firstChild;
  while (node && measures.run <= bound) {
    let descend = false;
    if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE) {
      const text = node.nodeValue ?? "";
      inBlock += text.length;
      measures.block = Math.max(measures.block, inBlock);
      const first = text.search(FIRST_BREAK);
      if (first < 0) {
        carried += text.length;
        measures.run = Math.max(measures.run, carried);
      } else {
        measures.run = Math.max(measures.run, carried + first);
        for (const match of text.matchAll(RUN)) measures.run = Math.max(measures.run, match[0].length);
        if (measures.run > bound) break;
        carried = trailingRun(text);
      }
    } else if (node.nodeType === Node.ELEMENT_NODE) {
      const name = nameOf(node);
      if (ENDS_RUN.has(name)) endRun();
      descend = !NOT_IN_LINES.has(name) && node.firstChild !== null;
    }
    if (descend) {
      node = node.firstChild;
      continue;
    }
    // on to the next node, ending the run at every block left on the way
    while (node && node !== root && !node.nextSibling) {
      node = node.parentNode;
      if (node && ENDS_RUN.has(nameOf(node))) endRun();
    }
    node = node && node !== root ? node.nextSibling : null;
  }
  return measures;
}

/**
 * Lets every line of the section break where it must, even inside a word or preformatted text
 * (`white-space: nowrap` or `pre` make a long block one line). In a layer of its own, written
 * before the book's styles, so that no important rule of the book outweighs it.
 */
const BREAKING_STYLE = "@layer lumenpage-breaks { :root, :root * { overflow-wrap: anywhere !important; text-wrap-mode: wrap !important; } }";

/**
 * Refuses a cleaned section document of `markupBytes` bytes whose text laid out at once passes
 * `MAX_TEXT_LAID_OUT`, or with a run longer than `MAX_SHOWN_RUN`, and gives a document with a run
 * longer than `MAX_UNBROKEN_RUN`, or a block longer than `MAX_SHOWN_RUN` (which a style could
 * keep on one line), a style that breaks its lines wherever they would overflow.
 */
export function fitLongText(doc: Document, markupBytes: number): void {
  const steps = fitLongTextInSteps(doc, markupBytes);
  while (!steps.next().done);
}

/**
 * `fitLongText` a pass over the document at a time: each of its two passes over a large section
 * (the text laid out at once, the lines) is a long step, which a caller that must keep the page
 * answering runs in a task of its own.
 */
export function* fitLongTextInSteps(doc: Document, markupBytes: number): Generator<void, void> {
  if (textLaidOutAtOnce(doc, markupBytes) > MAX_TEXT_LAID_OUT) throw new BookContentRefusal("uncut");
  yield;
  const { run, block } = measureLines(doc, MAX_SHOWN_RUN);
  if (run > MAX_SHOWN_RUN) throw new BookContentRefusal("unbroken");
  const head = doc.head;
  if (!head || (run <= MAX_UNBROKEN_RUN && block <= MAX_SHOWN_RUN)) return;
  const style = doc.createElementNS(head.namespaceURI ?? XHTML_NAMESPACE, "style");
  style.textContent = BREAKING_STYLE;
  // after the section's policy, which stays first
  const policy = head.firstElementChild;
  if (policy?.localName === "meta" && policy.getAttribute("http-equiv") === "Content-Security-Policy") policy.after(style);
  else head.prepend(style);
}
