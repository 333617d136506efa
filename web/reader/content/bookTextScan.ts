// Checks of a book document's text made before any parser sees it. A few kilobytes of markup can
// hold an engine for minutes (entities that expand to gigabytes, elements nested thousands deep),
// so what would cost that much is refused here, by a linear scan of the text.

/** The most characters an entry of markup or style may hold once inflated. */
export const MAX_MARKUP_BYTES = 16 * 1024 * 1024;
/** The most bytes any other entry (an image, a font, a sound) may hold once inflated. */
export const MAX_RESOURCE_BYTES = 256 * 1024 * 1024;
/** The deepest nesting of elements a document may have. */
export const MAX_NESTING_DEPTH = 256;
/** The most characters that all references to a document's own entities may expand to. */
export const MAX_ENTITY_EXPANSION = 1_000_000;

export type RefusalReason = "size" | "mismatch" | "budget" | "depth" | "entities" | "corrupt" | "missing" | "empty" | "uncut" | "unbroken";

const REASONS: Record<RefusalReason, string> = {
  size: "ele é grande demais",
  // larger than its zip says: to the reader, too large
  mismatch: "ele é grande demais",
  budget: "o livro todo descompacta mais do que o leitor admite",
  depth: "seus elementos estão aninhados em excesso",
  entities: "ele declara entidades que o leitor não expande",
  corrupt: "seu arquivo está danificado",
  missing: "seu arquivo não está no livro",
  empty: "seu arquivo está vazio",
  uncut: "seu texto forma um só bloco, longo demais para ser paginado",
  unbroken: "seu texto tem uma sequência sem espaços longa demais para ser paginada",
};

/**
 * A book document that is not parsed at all; the reader shows its message in its place, or, for
 * a document the book cannot open without (its container, its package), fails the opening with it.
 */
export class BookContentRefusal extends Error {
  readonly reason: RefusalReason;
  constructor(reason: RefusalReason) {
    super(`Não foi possível abrir este EPUB: um documento essencial do livro não pode ser lido, pois ${REASONS[reason]}.`);
    this.name = "BookContentRefusal";
    this.reason = reason;
  }
  /** The sentence shown where the section would have been. */
  get sectionMessage(): string {
    return `Esta seção do livro não pode ser exibida: ${REASONS[this.reason]}.`;
  }
  /** The sentence a reading of the section's text (a search) fails with. */
  get readingMessage(): string {
    return `Não foi possível ler uma seção do livro: ${REASONS[this.reason]}.`;
  }
}

/**
 * How a document will be parsed: "xml" only as XML (the package and its lists), "html" as HTML,
 * "xml-or-html" as XML and, when that fails, as HTML (the book's sections), "none" not as markup.
 */
export type ParseMode = "xml" | "html" | "xml-or-html" | "none";

/** Refuses text that a parser of this mode must not be given; returns when it may be parsed. */
export function checkBookText(text: string, mode: ParseMode): void {
  if (text.length > MAX_MARKUP_BYTES) throw new BookContentRefusal("size");
  if (mode === "none") return;
  checkEntities(text);
  if (mode === "html") {
    if (nestingDepth(text, true) > MAX_NESTING_DEPTH) throw new BookContentRefusal("depth");
    return;
  }
  if (nestingDepth(text, false) > MAX_NESTING_DEPTH) throw new BookContentRefusal("depth");
  // Parsed as HTML after a failed XML parse, tags that XML closes (`<div/>`) stay open.
  if (mode === "xml-or-html" && nestingDepth(text, true) > MAX_NESTING_DEPTH && !parsesAsXml(text)) {
    throw new BookContentRefusal("depth");
  }
}

function parsesAsXml(text: string): boolean {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  return !doc.getElementsByTagName("parsererror").length;
}

// ---- entities ----

const SPACE = /\s/;
const NAME_START = /[A-Za-z_:\u00C0-\uFFFF]/;
const NAME = /[^\s;&<>"'%=/[\]()|,]+/y;
const REFERENCE_SOURCE = /&([A-Za-z_:\u00C0-\uFFFF][^\s;&<>"']*);/.source;

const skipSpace = (text: string, at: number): number => {
  while (at < text.length && SPACE.test(text[at])) at += 1;
  return at;
};

/** The index just past `end`, searched from `at`; refuses text that never closes it. */
function past(text: string, at: number, end: string): number {
  const found = text.indexOf(end, at);
  if (found < 0) throw new BookContentRefusal("entities");
  return found + end.length;
}

/** The index just past the next ">" outside quotes. */
function pastDeclaration(text: string, at: number): number {
  while (at < text.length) {
    const char = text[at];
    if (char === ">") return at + 1;
    if (char === '"' || char === "'") at = past(text, at + 1, char);
    else at += 1;
  }
  throw new BookContentRefusal("entities");
}

/**
 * Refuses a document whose internal DTD subset declares parameter or external entities, or whose
 * references to its own entities would expand past `MAX_ENTITY_EXPANSION` characters.
 */
export function checkEntities(text: string): void {
  const subset = internalSubset(text);
  if (subset === null) return;
  const values = new Map<string, string>();
  let at = subset;
  for (;;) {
    at = skipSpace(text, at);
    if (at >= text.length) throw new BookContentRefusal("entities");
    if (text[at] === "]") break;
    if (text.startsWith("<!--", at)) at = past(text, at + 4, "-->");
    else if (text.startsWith("<?", at)) at = past(text, at + 2, "?>");
    else if (text.startsWith("<!ENTITY", at)) {
      at = skipSpace(text, at + 8);
      NAME.lastIndex = at;
      const name = NAME.exec(text)?.[0];
      // `%` (a parameter entity) is no name; nor is anything else a declaration may not start with
      if (!name || !NAME_START.test(name[0])) throw new BookContentRefusal("entities");
      at = skipSpace(text, at + name.length);
      const quote = text[at];
      // SYSTEM or PUBLIC: an entity read from another file
      if (quote !== '"' && quote !== "'") throw new BookContentRefusal("entities");
      const end = past(text, at + 1, quote);
      if (!values.has(name)) values.set(name, replacementText(text.slice(at + 1, end - 1)));
      at = skipSpace(text, end);
      if (text[at] !== ">") throw new BookContentRefusal("entities");
      at += 1;
    } else if (text.startsWith("<!", at)) {
      const end = pastDeclaration(text, at + 2);
      // a default attribute value is expanded into every element that lacks the attribute
      if (text.startsWith("<!ATTLIST", at) && /&[^#]/.test(text.slice(at, end))) throw new BookContentRefusal("entities");
      at = end;
    } else throw new BookContentRefusal("entities");
  }
  if (values.size === 0) return;
  const lengths = new Map<string, number>();
  const expanding = new Set<string>();
  const lengthOf = (name: string): number => {
    const known = lengths.get(name);
    if (known !== undefined) return known;
    if (expanding.has(name)) throw new BookContentRefusal("entities");
    expanding.add(name);
    const value = values.get(name) ?? "";
    let length = value.length;
    for (const match of value.matchAll(new RegExp(REFERENCE_SOURCE, "g"))) {
      length -= match[0].length;
      length += values.has(match[1]) ? lengthOf(match[1]) : 1;
      if (length > MAX_ENTITY_EXPANSION) throw new BookContentRefusal("entities");
    }
    expanding.delete(name);
    lengths.set(name, length);
    return length;
  };
  let total = 0;
  const references = new RegExp(REFERENCE_SOURCE, "g");
  references.lastIndex = at;
  for (let match = references.exec(text); match; match = references.exec(text)) {
    if (!values.has(match[1])) continue;
    total += lengthOf(match[1]);
    if (total > MAX_ENTITY_EXPANSION) throw new BookContentRefusal("entities");
  }
}

const CHARACTER_REFERENCE = /&#(?:x([0-9A-Fa-f]+)|([0-9]+));/g;

/**
 * An entity's value as the parser keeps it: character references are replaced as the entity is
 * declared, so "&#38;a;" in a value is a reference to `a` when the entity is used.
 */
function replacementText(literal: string): string {
  return literal.replace(CHARACTER_REFERENCE, (_reference, hex: string | undefined, decimal: string | undefined) => {
    const code = hex === undefined ? Number(decimal) : Number.parseInt(hex, 16);
    if (!(code <= 0x10ffff)) throw new BookContentRefusal("entities");
    return String.fromCodePoint(code);
  });
}

/** Where the internal subset of the document's DOCTYPE begins, or null when it has none. */
function internalSubset(text: string): number | null {
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  for (;;) {
    at = skipSpace(text, at);
    if (text.startsWith("<?", at)) at = past(text, at + 2, "?>");
    else if (text.startsWith("<!--", at)) at = past(text, at + 4, "-->");
    else break;
  }
  if (text.slice(at, at + 9).toUpperCase() !== "<!DOCTYPE") return null;
  for (at += 9; at < text.length; at += 1) {
    const char = text[at];
    if (char === ">") return null;
    if (char === "[") return at + 1;
    if (char === '"' || char === "'") at = past(text, at + 1, char) - 1;
  }
  return null;
}

// ---- nesting ----

const VOID = new Set([
  "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
  "keygen", "link", "meta", "param", "source", "track", "wbr",
]);
/** Elements whose content HTML reads as text up to their end tag (noscript too, where scripts are on). */
const RAW_TEXT = new Map(
  ["script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript", "plaintext"].map((name) => [
    name,
    new RegExp(`</${name}`, "gi"),
  ]),
);
const SCOPE = ["html", "table", "td", "th", "caption", "button", "object", "applet", "marquee", "template", "svg", "math"];
interface ImpliedEnd {
  closes: string[];
  stops: string[];
}
const CLOSES_P: ImpliedEnd = { closes: ["p"], stops: SCOPE };
const BLOCKS = [
  "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl", "fieldset",
  "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "listing",
  "main", "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "ul",
];
/** For an element whose start tag closes open ones in HTML: what it closes, and what stops the search. */
const IMPLIED_END: Record<string, ImpliedEnd[]> = {
  ...Object.fromEntries(BLOCKS.map((name) => [name, [CLOSES_P]])),
  li: [{ closes: ["li"], stops: [...SCOPE, "ul", "ol", "menu"] }, CLOSES_P],
  dt: [{ closes: ["dt", "dd"], stops: [...SCOPE, "dl"] }, CLOSES_P],
  dd: [{ closes: ["dt", "dd"], stops: [...SCOPE, "dl"] }, CLOSES_P],
  a: [{ closes: ["a"], stops: SCOPE }],
  option: [{ closes: ["option"], stops: ["select", "datalist", "optgroup", ...SCOPE] }],
  optgroup: [{ closes: ["option", "optgroup"], stops: ["select", ...SCOPE] }],
  tr: [{ closes: ["tr"], stops: ["table", "thead", "tbody", "tfoot"] }],
  td: [{ closes: ["td", "th"], stops: ["tr", "table"] }],
  th: [{ closes: ["td", "th"], stops: ["tr", "table"] }],
  thead: [{ closes: ["thead", "tbody", "tfoot"], stops: ["table"] }],
  tbody: [{ closes: ["thead", "tbody", "tfoot"], stops: ["table"] }],
  tfoot: [{ closes: ["thead", "tbody", "tfoot"], stops: ["table"] }],
  rb: [{ closes: ["rb", "rt", "rp", "rtc"], stops: ["ruby"] }],
  rt: [{ closes: ["rb", "rt", "rp"], stops: ["ruby", "rtc"] }],
  rp: [{ closes: ["rb", "rt", "rp"], stops: ["ruby", "rtc"] }],
  rtc: [{ closes: ["rb", "rt", "rp", "rtc"], stops: ["ruby"] }],
};
const TAG_NAME = /[A-Za-z][^\s/>]*/y;

/**
 * The deepest nesting of elements in the text, counted up to one past the bound, as an XML parser
 * builds it or (`html`) as an HTML parser does: void elements, end tags that HTML implies and text
 * content of the raw-text elements. The HTML count follows the parser closely enough to tell a
 * book's markup from thousands of open elements, which is all it is for.
 */
export function nestingDepth(text: string, html: boolean): number {
  const stack: string[] = [];
  let foreign = 0;
  let deepest = 0;
  const popTo = (index: number) => {
    while (stack.length > index) {
      const name = stack.pop();
      if (name === "svg" || name === "math") foreign -= 1;
    }
  };
  let at = text.indexOf("<");
  while (at >= 0 && at < text.length) {
    if (text.startsWith("<!--", at)) {
      const end = text.indexOf("-->", at + 4);
      at = end < 0 ? text.length : end + 3;
    } else if (text.startsWith("<![CDATA[", at) && (!html || foreign > 0)) {
      const end = text.indexOf("]]>", at + 9);
      at = end < 0 ? text.length : end + 3;
    } else if (text[at + 1] === "!" || text[at + 1] === "?") {
      at = skipTag(text, at + 2).end;
    } else if (text[at + 1] === "/") {
      TAG_NAME.lastIndex = at + 2;
      const name = TAG_NAME.exec(text)?.[0];
      const tag = skipTag(text, at + 2);
      at = tag.end;
      if (!name) continue;
      const index = stack.lastIndexOf(html ? name.toLowerCase() : name);
      if (index >= 0) popTo(index);
    } else {
      TAG_NAME.lastIndex = at + 1;
      const found = TAG_NAME.exec(text)?.[0];
      if (!found) {
        at += 1;
      } else {
        const tag = skipTag(text, at + 1 + found.length);
        at = tag.end;
        const name = html ? found.toLowerCase() : found;
        const local = name.slice(name.indexOf(":") + 1).toLowerCase();
        if (!html) {
          if (!tag.selfClosing) stack.push(name);
        } else if (foreign > 0 || local === "svg" || local === "math") {
          if (!tag.selfClosing) {
            stack.push(local === "svg" || local === "math" ? local : name);
            if (local === "svg" || local === "math") foreign += 1;
          }
        } else if (RAW_TEXT.has(name)) {
          const endTag = RAW_TEXT.get(name) as RegExp;
          endTag.lastIndex = at;
          const end = name === "plaintext" ? null : endTag.exec(text);
          at = end ? end.index : text.length;
          continue;
        } else if (!VOID.has(name)) {
          for (const implied of IMPLIED_END[name] ?? []) {
            for (let index = stack.length - 1; index >= 0; index -= 1) {
              if (implied.closes.includes(stack[index])) {
                popTo(index);
                break;
              }
              if (implied.stops.includes(stack[index])) break;
            }
          }
          stack.push(name);
        }
        deepest = Math.max(deepest, stack.length);
        if (deepest > MAX_NESTING_DEPTH) return deepest;
      }
    }
    if (at < text.length) at = text.indexOf("<", at);
  }
  return deepest;
}

/** Past the end of a tag's attributes, quotes respected; whether it ended in "/>". */
function skipTag(text: string, at: number): { end: number; selfClosing: boolean } {
  while (at < text.length) {
    const char = text[at];
    if (char === ">") return { end: at + 1, selfClosing: text[at - 1] === "/" };
    if (char === "=") {
      at = skipSpace(text, at + 1);
      const quote = text[at];
      if (quote === '"' || quote === "'") {
        const end = text.indexOf(quote, at + 1);
        at = end < 0 ? text.length : end + 1;
        continue;
      }
    }
    at += 1;
  }
  return { end: text.length, selfClosing: false };
}
