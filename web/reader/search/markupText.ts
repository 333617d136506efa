// The text the library's search would read in a section, taken from the section's XML markup
// without building its document: the character data of the element that stands as the document's
// body (or of the whole document when it has none), without scripts and style sheets, with
// references replaced, CDATA kept and comments and instructions dropped, in document order. It
// also gives the language the search reads there. Markup this reading cannot vouch for (a DTD of
// its own, an entity the parser would not know, anything that is not well-formed, so that the
// parser would stop or add its error report to the document) gives null: such a section is left
// to the library's search.

export interface MarkupText {
  text: string;
  /** The `lang` of the body, else of the root, as the search reads them (HTML elements only). */
  lang: string | undefined;
}

/** An entity's text by the HTML name table (for documents of an XHTML DTD), or null when there is none. */
export type EntityDecoder = (name: string) => string | null;

const XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";
const XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";

/** The public DTDs for which WebKit's XML parser knows the HTML entity names. */
const XHTML_DTDS = new Set([
  "-//W3C//DTD XHTML 1.0 Transitional//EN",
  "-//W3C//DTD XHTML 1.1//EN",
  "-//W3C//DTD XHTML 1.0 Strict//EN",
  "-//W3C//DTD XHTML 1.0 Frameset//EN",
  "-//W3C//DTD XHTML Basic 1.0//EN",
  "-//W3C//DTD XHTML 1.1 plus MathML 2.0//EN",
  "-//W3C//DTD XHTML 1.1 plus MathML 2.0 plus SVG 1.1//EN",
  "-//W3C//DTD MathML 2.0//EN",
  "-//WAPFORUM//DTD XHTML Mobile 1.0//EN",
]);

const PREDEFINED: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

/** Characters no XML 1.0 document may hold, as text or as a reference (lone surrogates aside). */
const NOT_XML = /[^\t\n\r\u0020-\ufffd]/;
const NAME = /[A-Za-z_:\u00c0-\u02ff\u0370-\u037d\u037f-\u1fff\u200c-\u200d\u2070-\u218f\u2c00-\u2fef\u3001-\ud7ff\uf900-\ufdcf\ufdf0-\ufffd\u{10000}-\u{effff}][\w.:\u00b7\u00c0-\u037d\u037f-\u1fff\u200c-\u200d\u203f-\u2040\u2070-\u218f\u2c00-\u2fef\u3001-\ud7ff\uf900-\ufdcf\ufdf0-\ufffd\u{10000}-\u{effff}-]*/uy;
/** Whether an ASCII name may hold this character (in its first place when `first`). */
const isAsciiNameCode = (code: number, first: boolean): boolean =>
  (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || code === 0x5f || code === 0x3a || (!first && ((code >= 0x30 && code <= 0x39) || code === 0x2d || code === 0x2e));
const SPACE = /[ \t\r\n]*/y;
const REFERENCE = /&(?:#x([0-9A-Fa-f]+)|#([0-9]+)|([^\s&;<]+));|&/g;
const PUBLIC_ID = /^\s*<!DOCTYPE\s+[^\s>[]+\s+PUBLIC\s+(?:"([^"]*)"|'([^']*)')/i;

class Unreadable extends Error {}

const isXmlChar = (code: number): boolean =>
  code === 0x9 || code === 0xa || code === 0xd || (code >= 0x20 && code <= 0xd7ff) || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);

interface Open {
  name: string;
  /** The prefixes in scope inside the element, with their namespaces ("" for the default one). */
  scope: ReadonlyMap<string, string>;
}

const NO_PREFIXES: ReadonlyMap<string, string> = new Map([["xml", XML_NAMESPACE]]);

/** The markup's text as the library's search reads it, or null (see above); reads up to `deadline` between yields. */
export function* readMarkupText(markup: string, decodeEntity: EntityDecoder, sliceMs = 40): Generator<void, MarkupText | null> {
  if (NOT_XML.test(markup) || !(markup as unknown as { isWellFormed(): boolean }).isWellFormed()) return null;
  try {
    return yield* read(markup, decodeEntity, sliceMs);
  } catch (error) {
    if (error instanceof Unreadable) return null;
    throw error;
  }
}

function* read(markup: string, decodeEntity: EntityDecoder, sliceMs: number): Generator<void, MarkupText> {
  const fail = (): never => {
    throw new Unreadable();
  };
  let knowsHtmlNames = false;
  const decode = (text: string): string => {
    if (!text.includes("&")) return text;
    return text.replace(REFERENCE, (reference, hex?: string, decimal?: string, name?: string) => {
      if (reference === "&") return fail();
      if (name !== undefined) {
        const known = PREDEFINED[name] ?? (knowsHtmlNames && /^[A-Za-z][A-Za-z0-9]*$/.test(name) ? decodeEntity(name) : null);
        return known ?? fail();
      }
      const code = hex !== undefined ? Number.parseInt(hex, 16) : Number(decimal);
      return isXmlChar(code) ? String.fromCodePoint(code) : fail();
    });
  };

  const pieces: string[] = [];
  const stack: Open[] = [];
  let rootSeen = false;
  let rootClosed = false;
  let rootIsHtml = false;
  let rootLang: string | undefined;
  let body = null as { depth: number; lang: string | undefined } | null;
  let bodyClosed = false;
  /** Depth of the script or style element being skipped, or -1. */
  let skipping = -1;

  /** The XML name at `from`, or a failure. */
  const nameAt = (from: number): string => {
    let end = from;
    for (let code = markup.charCodeAt(end); isAsciiNameCode(code, end === from); code = markup.charCodeAt(end)) end += 1;
    if (end > from && !(markup.charCodeAt(end) >= 0x80)) return markup.slice(from, end);
    NAME.lastIndex = from;
    return NAME.exec(markup)?.[0] ?? fail();
  };

  /** Reads the start tag at `from`; gives the index past it. */
  const startTag = (from: number): number => {
    const name = nameAt(from + 1);
    if (rootClosed) fail();
    let cursor = from + 1 + name.length;
    const parent = stack.length > 0 ? stack[stack.length - 1].scope : NO_PREFIXES;
    let scope = parent;
    /** The attributes' names, with `lang`'s value when it has one. */
    const attributes: string[] = [];
    let lang: string | undefined;
    let selfClosing = false;
    for (;;) {
      SPACE.lastIndex = cursor;
      SPACE.exec(markup);
      const spaced = SPACE.lastIndex > cursor;
      cursor = SPACE.lastIndex;
      const next = markup.charCodeAt(cursor);
      if (next === 0x3e) break;
      if (next === 0x2f && markup.charCodeAt(cursor + 1) === 0x3e) {
        selfClosing = true;
        cursor += 1;
        break;
      }
      if (!spaced) fail();
      const attribute = nameAt(cursor);
      SPACE.lastIndex = cursor + attribute.length;
      SPACE.exec(markup);
      if (markup.charCodeAt(SPACE.lastIndex) !== 0x3d) fail();
      SPACE.lastIndex += 1;
      SPACE.exec(markup);
      const quote = markup[SPACE.lastIndex];
      if (quote !== '"' && quote !== "'") fail();
      const close = markup.indexOf(quote, SPACE.lastIndex + 1);
      if (close < 0) fail();
      const raw = markup.slice(SPACE.lastIndex + 1, close);
      if (raw.includes("<")) fail();
      const value = decode(raw);
      if (attributes.includes(attribute)) fail();
      attributes.push(attribute);
      if (attribute === "lang") lang = value;
      else if (attribute === "xmlns" || attribute.startsWith("xmlns:")) {
        if (scope === parent) scope = new Map(parent);
        (scope as Map<string, string>).set(attribute === "xmlns" ? "" : attribute.slice(6), value);
      }
      cursor = close + 1;
    }
    for (const attribute of attributes) {
      const colon = attribute.indexOf(":");
      if (colon > 0 && !attribute.startsWith("xmlns:") && !scope.has(attribute.slice(0, colon))) fail();
    }
    const colon = name.indexOf(":");
    const namespace = scope.get(colon < 0 ? "" : name.slice(0, colon)) ?? (colon < 0 ? "" : fail());
    if (stack.length <= 1) {
      const local = name.slice(colon + 1);
      const html = namespace === XHTML_NAMESPACE;
      // only an HTML element has the `lang` the search reads
      if (stack.length === 0) {
        rootSeen = true;
        rootIsHtml = html && local === "html";
        rootLang = html ? lang : undefined;
      } else if (rootIsHtml && !body && html && (local === "body" || local === "frameset")) {
        // the search reads this element only: what came before it is not searched
        body = { depth: 1, lang };
        pieces.length = 0;
        if (selfClosing) bodyClosed = true;
      }
    }
    if (skipping < 0 && !selfClosing && (name.length === 5 || name.length === 6) && /^(?:script|style)$/i.test(name)) skipping = stack.length;
    if (!selfClosing) stack.push({ name, scope });
    else if (stack.length === 0) rootClosed = true;
    return cursor + 1;
  };

  let at = markup.charCodeAt(0) === 0xfeff ? 1 : 0;
  let sliceStart = performance.now();
  for (let step = 1; at < markup.length; step += 1) {
    if (step % 64 === 0 && performance.now() - sliceStart > sliceMs) {
      yield;
      sliceStart = performance.now();
    }
    const open = markup.indexOf("<", at);
    const end = open < 0 ? markup.length : open;
    if (end > at) {
      const text = markup.slice(at, end);
      if (stack.length === 0) {
        if (/[^ \t\r\n]/.test(text)) fail();
      } else {
        const decoded = decode(text);
        if (skipping < 0 && !bodyClosed) pieces.push(decoded);
      }
    }
    if (open < 0) break;
    at = open;
    const second = markup.charCodeAt(at + 1);
    if (second !== 0x21 && second !== 0x3f && second !== 0x2f) {
      at = startTag(at);
    } else if (second === 0x2f) {
      const name = nameAt(at + 2);
      SPACE.lastIndex = at + 2 + name.length;
      SPACE.exec(markup);
      if (markup.charCodeAt(SPACE.lastIndex) !== 0x3e || stack.length === 0 || stack[stack.length - 1].name !== name) fail();
      stack.pop();
      if (skipping === stack.length) skipping = -1;
      if (body && body.depth === stack.length) bodyClosed = true;
      if (stack.length === 0) rootClosed = true;
      at = SPACE.lastIndex + 1;
    } else if (markup.startsWith("<!--", at)) {
      const close = markup.indexOf("-->", at + 4);
      if (close < 0 || markup.slice(at + 4, close).includes("--")) fail();
      at = close + 3;
    } else if (markup.startsWith("<![CDATA[", at)) {
      const close = markup.indexOf("]]>", at + 9);
      if (close < 0 || stack.length === 0) fail();
      if (skipping < 0 && !bodyClosed) pieces.push(markup.slice(at + 9, close));
      at = close + 3;
    } else if (second === 0x3f) {
      const close = markup.indexOf("?>", at + 2);
      if (close < 0) fail();
      at = close + 2;
    } else if (markup.startsWith("<!DOCTYPE", at)) {
      if (rootSeen) fail();
      const close = markup.indexOf(">", at);
      const declaration = markup.slice(at, close + 1);
      // an internal subset declares what this reading does not follow
      if (close < 0 || declaration.includes("[")) fail();
      const match = PUBLIC_ID.exec(declaration);
      knowsHtmlNames = match !== null && XHTML_DTDS.has(match[1] ?? match[2]);
      at = close + 1;
    } else fail();
  }
  if (stack.length > 0 || !rootSeen) fail();
  const text = pieces.join("");
  return { text, lang: (body?.lang || undefined) ?? (rootLang || undefined) };
}
