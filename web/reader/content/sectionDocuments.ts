// Adjustments to a section's document while the renderer loads it, before it is laid out.

/**
 * The renderer lays a section out through `document.body`, which a document without an HTML body
 * lacks (an SVG page in the spine, an XHTML file without `<body>`): the load would stop there and
 * the reader could not move past the section. Such a document is laid out through its root.
 */
export function lendRootAsBody(doc: Document): void {
  const root = doc.documentElement;
  if (doc.body || !root) return;
  Object.defineProperty(doc, "body", { configurable: true, get: () => root });
}

/** The `lang` and `dir` that a section's root states itself; null where it states none. */
export interface StatedLanguage {
  lang: string | null;
  dir: string | null;
}

export function readStatedLanguage(doc: Document): StatedLanguage {
  const root = doc.documentElement;
  return { lang: root?.getAttribute("lang") ?? null, dir: root?.getAttribute("dir") ?? null };
}

/**
 * Puts back the root's own `lang` and `dir`. The rendering library gives a section that states
 * none the package's language and the direction of that language, which would lay English text
 * of a French or Arabic package out with French quotation marks or from right to left.
 */
export function restoreStatedLanguage(doc: Document, stated: StatedLanguage): void {
  const root = doc.documentElement;
  if (!root) return;
  for (const name of ["lang", "dir"] as const) {
    const value = stated[name];
    if (value === null) root.removeAttribute(name);
    else if (root.getAttribute(name) !== value) root.setAttribute(name, value);
  }
}

const DEVICE_SIZES = new Set(["device-width", "device-height"]);

/**
 * Settles a fixed page's viewport `meta` before the renderer reads its size from it: a property
 * stated twice keeps its first value, and `device-width` or `device-height` is written as the
 * renderer reads it, which then gives the page the size of its place on screen whenever it lays
 * it out. The renderer reads only the first such `meta`.
 */
export function settleViewport(doc: Document): void {
  const meta = doc.querySelector('meta[name="viewport"]');
  const content = meta?.getAttribute("content");
  if (!meta || !content) return;
  const settled = new Map<string, string>();
  for (const pair of content.replace(/\s*=\s*/g, "=").split(/[,;\s]+/)) {
    const [key = "", value = ""] = pair.split("=");
    const name = key.toLowerCase();
    if (!name || settled.has(name)) continue;
    settled.set(name, DEVICE_SIZES.has(value.toLowerCase()) ? value.toLowerCase() : value);
  }
  const text = Array.from(settled, ([name, value]) => `${name}=${value}`).join(", ");
  if (text !== content) meta.setAttribute("content", text);
}
