// Changes to a book's documents before the renderer puts them into its frames. The book is
// hostile input: nothing in it may run, navigate the frame or leave the book.

import { BookContentRefusal, MAX_MARKUP_BYTES, checkBookText } from "./bookTextScan";
import { fitLongText } from "./longText";

const XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

/**
 * The policy written into every (X)HTML document of the book. It adds to the page's policy,
 * which the book's frames inherit: that one admits the page's own scripts ('self' and their
 * hashes), this one admits no script at all, no plug-in, no frame but the book's own and no form.
 */
export const SECTION_POLICY = "script-src 'none'; object-src 'none'; frame-src blob:; form-action 'none'; base-uri 'none'";

type Kind = "html" | "xml";

const TOKEN = "[!#$%&'*+.^_`|~0-9A-Za-z-]+";
const MIME_TYPE = new RegExp(`^[\\t\\n\\r ]*(${TOKEN}/${TOKEN})[\\t\\n\\r ]*(?:;[^]*)?$`);

/**
 * The essence of a media type ("type/subtype", lower case), or null when the text is no valid
 * media type. The engine reads a malformed type its own way ("text/html foo" as HTML), so only
 * what parses strictly counts as any kind of document.
 */
export function mediaTypeEssence(type: string): string | null {
  return MIME_TYPE.exec(type)?.[1].toLowerCase() ?? null;
}

/** How a document of this essence is parsed when a frame shows it, or null when it is no markup. */
export function markupKind(essence: string | null): Kind | null {
  if (essence === "text/html") return "html";
  if (essence === "text/xml" || essence === "application/xml" || essence?.endsWith("+xml")) return "xml";
  return null;
}

function parserType(essence: string): DOMParserSupportedType {
  return (["application/xhtml+xml", "image/svg+xml", "text/xml"].includes(essence) ? essence : "application/xml") as DOMParserSupportedType;
}

const INERT_TOP_LEVEL = new Set(["image", "audio", "video", "font"]);
const INERT_TYPES = new Set([
  "text/css",
  "text/plain",
  "application/octet-stream",
  "application/font-woff",
  "application/font-sfnt",
  "application/vnd.ms-opentype",
  "application/x-font-ttf",
  "application/x-font-otf",
  "application/x-font-truetype",
  "application/x-font-opentype",
]);

/**
 * The type a resource that is no markup is stored as: its own essence when that is an image, a
 * sound, a video, a font or a stylesheet, which no frame shows as a document of the book; text
 * otherwise, so that whatever the engine would render (XSLT, multipart, a type it cuts at a
 * space) is shown as plain text if a frame ever loads it.
 */
export function inertType(type: string): string {
  const essence = mediaTypeEssence(type);
  if (essence && (INERT_TYPES.has(essence) || INERT_TOP_LEVEL.has(essence.split("/")[0]))) return essence;
  return "text/plain";
}

/** Marks a spine item that neither it nor its fallbacks can show (set on the package). */
export const UNSHOWABLE_TYPE = "application/x-lumenpage-unshowable";
export const UNSHOWABLE_MESSAGE = "Esta seção do livro não pode ser exibida: o leitor não mostra documentos deste tipo.";
/** The type of the item that spine entries naming no item of the manifest are pointed at. */
export const UNLISTED_TYPE = "application/x-lumenpage-unlisted";
/** The type of the item that stands after the last spine entry the reader reads. */
export const CUT_SPINE_TYPE = "application/x-lumenpage-cut-spine";

/** The types the package marks spine items with, and what the reader shows for each. */
const MARKED_PAGES: Readonly<Record<string, string>> = {
  [UNSHOWABLE_TYPE]: UNSHOWABLE_MESSAGE,
  [UNLISTED_TYPE]: "Esta seção do livro não pode ser exibida: o índice do livro a indica, mas o manifesto não a lista.",
  [CUT_SPINE_TYPE]: "O restante do livro não pode ser exibido: ele tem mais seções do que o leitor abre.",
};

/** The message of a spine item the package marked, or null for any other type. */
export const markedPageMessage = (type: unknown): string | null =>
  typeof type === "string" && Object.hasOwn(MARKED_PAGES, type) ? MARKED_PAGES[type] : null;

/**
 * A document that stands where a section could not be shown, saying why. Where it stands for a
 * fixed page it takes the size of that page's place on screen, where it is laid out unscaled, so
 * that its text is read at its own size (the running text's renderer reads no viewport).
 */
export function refusalMarkup(message: string): string {
  const text = message.replace(/&/g, "&amp;").replace(/</g, "&lt;");
  return `<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" lang="pt-BR"><head><meta http-equiv="Content-Security-Policy" content="${SECTION_POLICY}"/><meta name="viewport" content="width=device-width, height=device-height"/><title>Seção não exibida</title></head><body><p>${text}</p></body></html>`;
}

/**
 * Whether the XML parser failed. It reports a failure by the element it adds, never by the
 * book's markup: WebKit puts its `parsererror` first inside the document element, Gecko and jsdom
 * make it the document element. A `parsererror` that the book writes anywhere else is only text
 * to show; and a book that fakes the parser's report gains nothing, since both ways are cleaned.
 */
export function xmlParseFailed(doc: Document): boolean {
  const root = doc.documentElement;
  if (!root) return true;
  return root.localName === "parsererror" || root.firstElementChild?.localName === "parsererror";
}

const FRAME_SOURCES: Record<string, string> = { iframe: "src", frame: "src", embed: "src", object: "data" };

/** SVG's animation elements that set another element's attribute. */
const ANIMATIONS = new Set(["set", "animate", "animatetransform", "animatecolor"]);
const ANIMATION_VALUES = ["attributeName", "attributeType", "from", "to", "by", "values"];

/**
 * Whether an animation gives its target an address (`href`, `xlink:href` under any prefix): the
 * engine follows an animated link, which no attribute of the link shows to the reader's checks.
 */
const animatesAddress = (element: Element): boolean =>
  (element.getAttribute("attributeName") ?? "").trim().split(":").pop()?.toLowerCase() === "href";

/** The type a neutralised script element carries: no engine runs a script of this type. */
export const INERT_SCRIPT_TYPE = "application/x-lumenpage-inert";

const PSEUDO_ATTRIBUTE = /([^\s=]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;

/**
 * Whether a stylesheet instruction asks for CSS, the only kind kept: the engine applies an XSLT
 * one in the frame and puts its output, which was never cleaned, in place of the document. Data
 * that does not read as plain pseudo-attributes counts as no CSS.
 */
function asksForCss(data: string): boolean {
  let types = 0;
  for (const match of data.matchAll(PSEUDO_ATTRIBUTE)) {
    if (match[1].toLowerCase() !== "type") continue;
    types += 1;
    if ((match[2] ?? match[3]).trim().toLowerCase() !== "text/css") return false;
  }
  return types <= 1 && data.replace(PSEUDO_ATTRIBUTE, "").trim() === "";
}

/** Stylesheet instructions that do not ask for CSS become inert ones where they stood. */
function disarmInstructions(doc: Document): void {
  const walker = doc.createTreeWalker(doc, NodeFilter.SHOW_PROCESSING_INSTRUCTION);
  const instructions: ProcessingInstruction[] = [];
  while (walker.nextNode()) instructions.push(walker.currentNode as ProcessingInstruction);
  for (const instruction of instructions) {
    if (instruction.target.toLowerCase() !== "xml-stylesheet" || asksForCss(instruction.data)) continue;
    instruction.replaceWith(doc.createProcessingInstruction("lumenpage-removed", ""));
  }
}

/**
 * Makes whatever could run or navigate in a parsed book document inert, and adds the section
 * policy. Elements are emptied in place rather than removed: reading positions and highlights
 * are CFIs, which count the elements of the book's own markup.
 */
export function cleanDocument(doc: Document): void {
  disarmInstructions(doc);
  const elements = Array.from(doc.getElementsByTagNameNS("*", "*"));
  for (const element of elements) {
    const name = element.localName.toLowerCase();
    for (const attribute of Array.from(element.attributes)) {
      if (attribute.localName.toLowerCase().startsWith("on")) element.removeAttributeNode(attribute);
    }
    if (name === "script") {
      for (const attribute of Array.from(element.attributes)) element.removeAttributeNode(attribute);
      element.setAttribute("type", INERT_SCRIPT_TYPE);
      element.textContent = "";
    } else if (name === "noscript") {
      // The frame runs with scripting on and reads a noscript's content as text up to the first
      // "</noscript", wherever that stands; this parser (scripting off) read it as markup.
      element.replaceChildren();
    } else if (name === "meta" && element.getAttribute("http-equiv")?.trim().toLowerCase() === "refresh") {
      element.removeAttribute("http-equiv");
      element.removeAttribute("content");
    } else if (ANIMATIONS.has(name) && animatesAddress(element)) {
      // left where it stands with nothing to animate
      for (const attribute of ANIMATION_VALUES) element.removeAttribute(attribute);
    } else if (FRAME_SOURCES[name]) {
      // The book's own documents are blob: URLs by now; anything else (data:, the page's own
      // origin, an outside address) would be a document that the book controls.
      const source = FRAME_SOURCES[name];
      if (!(element.getAttribute(source) ?? "").startsWith("blob:")) element.removeAttribute(source);
      element.removeAttribute("srcdoc");
    }
  }
  addSectionPolicy(doc);
}

function addSectionPolicy(doc: Document): void {
  const root = doc.documentElement;
  if (!root || root.localName !== "html" || root.namespaceURI !== XHTML_NAMESPACE) return;
  let head = doc.head;
  if (!head) {
    head = doc.createElementNS(XHTML_NAMESPACE, "head");
    root.insertBefore(head, root.firstChild);
  }
  const meta = doc.createElementNS(XHTML_NAMESPACE, "meta");
  meta.setAttribute("http-equiv", "Content-Security-Policy");
  meta.setAttribute("content", SECTION_POLICY);
  head.insertBefore(meta, head.firstChild);
}

export interface CleanMarkup {
  markup: string;
  type: string;
}

/**
 * The markup of one book document, cleaned, with the type it is to be shown as. An XML document
 * that does not parse is shown as HTML, which always parses, rather than as the parser's error.
 * Text that no parser should see (`checkBookText`), or that the engine could not lay out in time
 * (`fitLongText`), is refused with a `BookContentRefusal`.
 */
export function cleanMarkup(markup: string, type: string): CleanMarkup {
  const essence = mediaTypeEssence(type);
  const kind = markupKind(essence);
  if (kind === null || essence === null) return { markup, type: inertType(type) };
  checkBookText(markup, kind === "html" ? "html" : "xml-or-html");
  const parser = new DOMParser();
  let doc = parser.parseFromString(markup, kind === "html" ? "text/html" : parserType(essence));
  let shownAs = essence;
  if (kind === "xml" && xmlParseFailed(doc)) {
    doc = parser.parseFromString(markup, "text/html");
    shownAs = "text/html";
  }
  cleanDocument(doc);
  fitLongText(doc, markup.length);
  return { markup: new XMLSerializer().serializeToString(doc), type: shownAs };
}

interface ContentDetail {
  data: unknown;
  type: unknown;
}

const refused = (message: string): CleanMarkup => ({ markup: refusalMarkup(message), type: "application/xhtml+xml" });

async function cleanData(data: unknown, type: string): Promise<CleanMarkup> {
  if (data instanceof Blob && data.size > MAX_MARKUP_BYTES) throw new BookContentRefusal("size");
  const text = data instanceof Blob ? await data.text() : data;
  // the section a frame is handed is always cleaned markup; what is not text is shown as nothing
  return typeof text === "string" ? cleanMarkup(text, type) : { markup: "", type: "text/plain" };
}

/**
 * Listener for the book's `transformTarget` "data" events: every resource passes here. Markup is
 * cleaned and typed as exactly the kind it was cleaned as; anything else gets an inert type; a
 * document refused before parsing, or a spine item the package marked (one the reader cannot
 * show, one the manifest does not list, the end of a spine cut short), becomes a short page that
 * says so.
 */
export function sanitizeSectionData(event: Event): void {
  const detail = (event as CustomEvent<ContentDetail>).detail;
  const type = detail.type;
  if (typeof type !== "string") return;
  const kind = markupKind(mediaTypeEssence(type));
  const marked = markedPageMessage(type);
  if (kind === null && marked === null) {
    detail.type = inertType(type);
    return;
  }
  // a marked item's page says why whatever its data is, which may well be missing
  const data = marked === null ? Promise.resolve(detail.data) : Promise.resolve(detail.data).catch(() => null);
  const cleaned = data
    .then((read) => (marked === null ? cleanData(read, type) : refused(marked)))
    .catch((error: unknown) => {
      // a damaged file fails the load, which a jump must see; a turn gets the page from the section's guard
      if (error instanceof BookContentRefusal && error.reason !== "corrupt") return refused(error.sectionMessage);
      throw error;
    });
  detail.data = cleaned.then((result) => result.markup);
  // The renderer reads the type only after the data; a failure is reported through the data. The
  // markup is text by now, which the frame is handed as UTF-8 whatever the book's own declaration
  // says (the charset of the type wins over it).
  detail.type = cleaned.then(
    (result) => `${result.type}; charset=utf-8`,
    () => "text/plain",
  );
}
