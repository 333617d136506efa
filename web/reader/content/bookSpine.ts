// Which document each spine item is shown as. The reader never runs a book's scripts and shows
// only the documents it cleans, so an item of another type, a scripted one, or one whose file the
// book lacks, gives way to the first item of its manifest fallback chain that the reader can show;
// and a contents entry or a link that names the item goes to the one shown in its place.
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

/** Whether an item's file is in the book (present and not empty). */
export type InBook = (item: Element) => boolean;

/**
 * The item a spine entry shows: itself, a fallback, or null when nothing in the chain can be shown.
 * One whose file the book lacks is passed over for a later one; when none is left it still stands,
 * and its page says that its file is not in the book. The chain is walked once, up to
 * `MAX_FALLBACK_CHAIN` items and never twice through one item, so a manifest of thousands of
 * chained items costs no more than a short one.
 */
function shownItem(item: Element, items: Map<string, Element>, inBook: InBook): Element | null {
  const seen = new Set<Element>();
  let scripted: Element | null = null;
  let lacking: Element | null = null;
  for (let at: Element | undefined = item; at && !seen.has(at) && seen.size < MAX_FALLBACK_CHAIN; at = items.get(at.getAttribute("fallback") ?? "")) {
    seen.add(at);
    if (!isShowableSpineType(at.getAttribute("media-type"))) continue;
    if (!inBook(at)) lacking ??= at;
    else if (!isScripted(at)) return at;
    else scripted ??= at;
  }
  return scripted ?? lacking;
}

/** What pointing the spine changed. */
export interface PointedSpine {
  changed: boolean;
  /** Items that gave way to a fallback, by id, and the position of the first spine entry that named each. */
  standIns: Map<string, number>;
}

/**
 * Points every spine entry of the parsed package at the item it shows, and replaces the media type
 * of an entry that shows nothing by `UNSHOWABLE_TYPE`, which the reader answers with a message.
 */
export function pointSpineAtShownItems(doc: Document, inBook: InBook = () => true): PointedSpine {
  const items = new Map<string, Element>();
  for (const item of Array.from(doc.getElementsByTagNameNS(OPF_NAMESPACE, "item"))) {
    const id = item.getAttribute("id");
    if (id && !items.has(id)) items.set(id, item);
  }
  const pointed: PointedSpine = { changed: false, standIns: new Map() };
  // many spine entries may name one item: each item's chain is walked once
  const shownOf = new Map<Element, Element | null>();
  Array.from(doc.getElementsByTagNameNS(OPF_NAMESPACE, "itemref")).forEach((itemref, position) => {
    const idref = itemref.getAttribute("idref") ?? "";
    const item = items.get(idref);
    if (!item || markedPageMessage(item.getAttribute("media-type")) !== null) return;
    if (!shownOf.has(item)) shownOf.set(item, shownItem(item, items, inBook));
    const shown = shownOf.get(item) ?? null;
    if (shown === item) return;
    if (shown) {
      itemref.setAttribute("idref", shown.getAttribute("id") ?? "");
      if (!pointed.standIns.has(idref)) pointed.standIns.set(idref, position);
    } else item.setAttribute("media-type", UNSHOWABLE_TYPE);
    pointed.changed = true;
  });
  return pointed;
}

interface StandInBook {
  sections: { id?: unknown }[];
  resources?: { getItemByHref?: (href: string) => { id?: unknown } | null | undefined };
  resolveHref?: (href: string) => { index: number } | null;
  splitTOCHref?: (href: string) => unknown[];
}

/**
 * Makes a target that names an item which gave way to a fallback (a contents entry, a link, a
 * search result's section) name the spine entry shown in its place: the EPUB reader finds a
 * target's section by the item the spine names, which is the fallback now.
 */
export function followStandIns(book: StandInBook, standIns: ReadonlyMap<string, number>): void {
  const { resolveHref, splitTOCHref } = book;
  const getItemByHref = book.resources?.getItemByHref;
  if (!standIns.size || !resolveHref || !splitTOCHref || !getItemByHref) return;
  const standInFor = (path: unknown): number | undefined => {
    const id = typeof path === "string" ? getItemByHref.call(book.resources, path)?.id : undefined;
    return typeof id === "string" ? standIns.get(id) : undefined;
  };
  book.resolveHref = (href) => {
    const resolved = resolveHref.call(book, href);
    if (!resolved || resolved.index >= 0) return resolved;
    const index = standInFor(decodeURI(href.split("#")[0]));
    return index === undefined ? resolved : { ...resolved, index };
  };
  // the contents name the section on screen, and the search its matches' section, by its path
  book.splitTOCHref = (href) => {
    const parts = splitTOCHref.call(book, href);
    const index = standInFor(parts[0]);
    const id = index === undefined ? undefined : book.sections[index]?.id;
    return id === undefined ? parts : [id, ...parts.slice(1)];
  };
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
