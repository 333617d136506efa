// Changes to a book's documents before the renderer puts them into its frames. The book is
// hostile input: nothing in it may run, navigate the frame or leave the book.

const XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

/**
 * The policy written into every (X)HTML document of the book. It adds to the page's policy,
 * which the book's frames inherit: that one admits the page's own scripts ('self' and their
 * hashes), this one admits no script at all, no plug-in, no frame but the book's own and no form.
 */
export const SECTION_POLICY = "script-src 'none'; object-src 'none'; frame-src blob:; form-action 'none'; base-uri 'none'";

type Kind = "html" | "xml";

/** How a resource of this media type is parsed when a frame shows it, or null when it is no markup. */
function markupKind(type: string): Kind | null {
  const essence = type.split(";")[0].trim().toLowerCase();
  if (essence === "text/html") return "html";
  if (essence === "text/xml" || essence === "application/xml" || essence.endsWith("+xml")) return "xml";
  return null;
}

function parserType(type: string): DOMParserSupportedType {
  const essence = type.split(";")[0].trim().toLowerCase();
  return (["application/xhtml+xml", "image/svg+xml", "text/xml"].includes(essence) ? essence : "application/xml") as DOMParserSupportedType;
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

/** The type a neutralised script element carries: no engine runs a script of this type. */
export const INERT_SCRIPT_TYPE = "application/x-lumenpage-inert";

/**
 * Makes whatever could run or navigate in a parsed book document inert, and adds the section
 * policy. Elements are emptied in place rather than removed: reading positions and highlights
 * are CFIs, which count the elements of the book's own markup.
 */
export function cleanDocument(doc: Document): void {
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
    } else if (name === "meta" && element.getAttribute("http-equiv")?.trim().toLowerCase() === "refresh") {
      element.removeAttribute("http-equiv");
      element.removeAttribute("content");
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
 */
export function cleanMarkup(markup: string, type: string): CleanMarkup {
  const kind = markupKind(type);
  if (kind === null) return { markup, type };
  const parser = new DOMParser();
  let doc = parser.parseFromString(markup, kind === "html" ? "text/html" : parserType(type));
  let shownAs = type;
  if (kind === "xml" && xmlParseFailed(doc)) {
    doc = parser.parseFromString(markup, "text/html");
    shownAs = "text/html";
  }
  cleanDocument(doc);
  return { markup: new XMLSerializer().serializeToString(doc), type: shownAs };
}

interface ContentDetail {
  data: unknown;
  type: unknown;
}

/** Listener for the book's `transformTarget` "data" events: every resource passes here. */
export function sanitizeSectionData(event: Event): void {
  const detail = (event as CustomEvent<ContentDetail>).detail;
  const type = detail.type;
  if (typeof type !== "string" || markupKind(type) === null) return;
  // Sections come as text; other markup (an XML file that a section frames) comes as a Blob.
  const cleaned = Promise.resolve(detail.data).then(async (data) => {
    const text = data instanceof Blob ? await data.text() : data;
    return typeof text === "string" ? cleanMarkup(text, type) : { markup: text, type };
  });
  detail.data = cleaned.then((result) => result.markup);
  // the renderer reads the type only after the data; a failure is reported through the data
  detail.type = cleaned.then(
    (result) => result.type,
    () => type,
  );
}
