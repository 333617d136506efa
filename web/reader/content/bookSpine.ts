// Which document each spine item is shown as. The reader never runs a book's scripts and shows
// only the documents it cleans, so an item of another type, or a scripted one, gives way to the
// first item of its manifest fallback chain that the reader can show.
import { UNSHOWABLE_TYPE, markedPageMessage, mediaTypeEssence } from "./bookContent";
import { BookOpeningError, OPENING_REASONS } from "./openingErrors";

const OPF_NAMESPACE = "http://www.idpf.org/2007/opf";
const CONTAINER_NAMESPACE = "urn:oasis:names:tc:opendocument:xmlns:container";

/** Spine types a frame can show: the cleaned documents and the images every reading system shows. */
const SHOWABLE = new Set([
  "application/xhtml+xml",
  "text/html",
  "image/svg+xml",
  "image/gif",
  "image/jpeg",
  "image/png",
  "image/webp",
]);

export const isShowableSpineType = (type: string | null): boolean => SHOWABLE.has(mediaTypeEssence(type ?? "") ?? "");

const isScripted = (item: Element) => (item.getAttribute("properties") ?? "").split(/\s+/).includes("scripted");

/** The most items of a fallback chain that are looked at; a book's real chains hold two or three. */
export const MAX_FALLBACK_CHAIN = 64;

/**
 * The item a spine entry shows: itself, a fallback, or null when nothing in the chain can be shown.
 * The chain is walked once, up to `MAX_FALLBACK_CHAIN` items and never twice through one item, so
 * a manifest of thousands of chained items costs no more than a short one.
 */
function shownItem(item: Element, items: Map<string, Element>): Element | null {
  const seen = new Set<Element>();
  let showable: Element | null = null;
  for (let at: Element | undefined = item; at && !seen.has(at) && seen.size < MAX_FALLBACK_CHAIN; at = items.get(at.getAttribute("fallback") ?? "")) {
    seen.add(at);
    if (!isShowableSpineType(at.getAttribute("media-type"))) continue;
    if (!isScripted(at)) return at;
    showable ??= at;
  }
  return showable;
}

/**
 * Points every spine entry of the parsed package at the item it shows, and replaces the media type
 * of an entry that shows nothing by `UNSHOWABLE_TYPE`, which the reader answers with a message.
 * Whether anything changed.
 */
export function pointSpineAtShownItems(doc: Document): boolean {
  const items = new Map<string, Element>();
  for (const item of Array.from(doc.getElementsByTagNameNS(OPF_NAMESPACE, "item"))) {
    const id = item.getAttribute("id");
    if (id && !items.has(id)) items.set(id, item);
  }
  let changed = false;
  // many spine entries may name one item: each item's chain is walked once
  const shownOf = new Map<Element, Element | null>();
  for (const itemref of Array.from(doc.getElementsByTagNameNS(OPF_NAMESPACE, "itemref"))) {
    const item = items.get(itemref.getAttribute("idref") ?? "");
    if (!item || markedPageMessage(item.getAttribute("media-type")) !== null) continue;
    if (!shownOf.has(item)) shownOf.set(item, shownItem(item, items));
    const shown = shownOf.get(item) ?? null;
    if (shown === item) continue;
    if (shown) itemref.setAttribute("idref", shown.getAttribute("id") ?? "");
    else item.setAttribute("media-type", UNSHOWABLE_TYPE);
    changed = true;
  }
  return changed;
}

export const CONTAINER_PATH = "META-INF/container.xml";

/**
 * The path of the package document that the container names first, as the EPUB reader takes it;
 * a container that does not parse or names none refuses the book.
 */
export function packagePathOf(container: string): string {
  const doc = new DOMParser().parseFromString(container, "application/xml");
  if (doc.getElementsByTagName("parsererror").length) throw new BookOpeningError(OPENING_REASONS.invalidXml(CONTAINER_PATH));
  const rootfile = Array.from(doc.getElementsByTagNameNS(CONTAINER_NAMESPACE, "rootfile")).find(
    (element) => element.getAttribute("media-type") === "application/oebps-package+xml",
  );
  const path = rootfile?.getAttribute("full-path");
  if (!path) throw new BookOpeningError(OPENING_REASONS.noPackage);
  return path;
}
