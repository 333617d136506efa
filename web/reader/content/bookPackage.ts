// The package document as the EPUB reader is given it: its metadata, manifest and spine bounded
// and its spine pointed at what the reader can show. The package is parsed once here; one that does
// not parse, or lacks the parts the EPUB reader reads, refuses the book with the reader's reason.
import { RECORD_TEXT_LIMITS, cutText } from "../../shared/recordLimits";
import { CUT_SPINE_TYPE, UNLISTED_TYPE } from "./bookContent";
import { pointSpineAtShownItems } from "./bookSpine";
import { resolveEntryName } from "./entryNames";
import { BookOpeningError, OPENING_REASONS } from "./openingErrors";

const OPF_NAMESPACE = "http://www.idpf.org/2007/opf";

/**
 * The longest text a metadata field keeps: the longest a stored title may be. A field of millions
 * of characters (a title of mixed directions, say) would otherwise reach the page's layout whole.
 */
export const MAX_METADATA_TEXT = RECORD_TEXT_LIMITS.bookTitle;
/** The most metadata entries read; a book's real metadata holds a few dozen. */
export const MAX_METADATA_ENTRIES = 1_000;

/** Cuts every text and attribute of the package's metadata, and their number; whether anything changed. */
export function boundMetadata(doc: Document): boolean {
  const metadata = doc.getElementsByTagNameNS(OPF_NAMESPACE, "metadata")[0];
  if (!metadata) return false;
  let changed = false;
  const entries = Array.from(metadata.children);
  for (const extra of entries.slice(MAX_METADATA_ENTRIES)) extra.remove();
  changed ||= entries.length > MAX_METADATA_ENTRIES;
  for (const element of [metadata, ...Array.from(metadata.getElementsByTagName("*"))]) {
    for (const attribute of Array.from(element.attributes)) {
      if (attribute.value.length <= MAX_METADATA_TEXT) continue;
      attribute.value = cutText(attribute.value, MAX_METADATA_TEXT);
      changed = true;
    }
  }
  // a field is read as the text of its element, whatever elements that text lies in
  for (const entry of Array.from(metadata.children)) {
    const text = entry.textContent ?? "";
    if (text.length <= MAX_METADATA_TEXT) continue;
    entry.replaceChildren(doc.createTextNode(cutText(text, MAX_METADATA_TEXT)));
    changed = true;
  }
  return changed;
}

/**
 * The most spine entries read. A book's real spine holds a few hundred, a long fixed-layout one a
 * few thousand; the one after the last entry read says that the rest is not shown.
 */
export const MAX_SPINE_ENTRIES = 10_000;
/** The most manifest items read: every section of a spine that long, and its pictures and style sheets. */
export const MAX_MANIFEST_ITEMS = 20_000;

/** The bounds on the manifest and the spine. */
export interface PackageBounds {
  manifestItems: number;
  spineEntries: number;
}
const PACKAGE_BOUNDS: PackageBounds = { manifestItems: MAX_MANIFEST_ITEMS, spineEntries: MAX_SPINE_ENTRIES };

/**
 * The package's children by name as the EPUB reader finds them: in the package's namespace when
 * the document uses it anywhere, else by their local name alone.
 */
function childrenNamed(doc: Document): (parent: Element, name: string) => Element[] {
  const useNamespace = doc.lookupNamespaceURI(null) === OPF_NAMESPACE || doc.lookupPrefix(OPF_NAMESPACE) !== null;
  return (parent, name) =>
    Array.from(parent.children).filter((child) => child.localName === name && (!useNamespace || child.namespaceURI === OPF_NAMESPACE));
}

/** Removes `from` and every node after it in its parent, the last first: each removal is then one step. */
function removeFrom(from: Element): void {
  const parent = from.parentNode;
  while (parent?.lastChild && parent.lastChild !== from) parent.lastChild.remove();
  from.remove();
}

/** The id of a new manifest item of `type`, which the reader answers with the page it marks. */
function addMarkerItem(manifest: Element, ids: Set<string | null>, type: string): string {
  let id = `lumenpage-${type.split("-").pop()}`;
  while (ids.has(id)) id += "-";
  ids.add(id);
  const item = manifest.ownerDocument.createElementNS(manifest.namespaceURI, "item");
  item.setAttribute("id", id);
  item.setAttribute("href", `${id}.lumenpage`);
  item.setAttribute("media-type", type);
  manifest.append(item);
  return id;
}

/**
 * Keeps the first items and spine entries within the bounds, the last entry kept turned into the
 * page that says the rest is not shown, and points every entry whose item the manifest does not
 * list at a page that says so. A spine without entries refuses the book. Whether anything changed.
 */
function boundManifestAndSpine(
  manifest: Element,
  spine: Element,
  children: (parent: Element, name: string) => Element[],
  bounds: PackageBounds,
): boolean {
  let changed = false;
  const items = children(manifest, "item");
  if (items.length > bounds.manifestItems) {
    removeFrom(items[bounds.manifestItems]);
    changed = true;
  }
  const ids = new Set(items.slice(0, bounds.manifestItems).map((item) => item.getAttribute("id")));
  let entries = children(spine, "itemref");
  if (entries.length === 0) throw new BookOpeningError(OPENING_REASONS.noSections);
  if (entries.length > bounds.spineEntries) {
    removeFrom(entries[bounds.spineEntries]);
    entries = entries.slice(0, bounds.spineEntries);
    const last = entries[bounds.spineEntries - 1];
    last.setAttribute("idref", addMarkerItem(manifest, ids, CUT_SPINE_TYPE));
    last.removeAttribute("linear");
    changed = true;
  }
  let unlisted: string | null = null;
  for (const entry of entries) {
    if (ids.has(entry.getAttribute("idref"))) continue;
    unlisted ??= addMarkerItem(manifest, ids, UNLISTED_TYPE);
    entry.setAttribute("idref", unlisted);
    changed = true;
  }
  return changed;
}

/** How a package is prepared. */
export interface PackageOptions {
  bounds?: PackageBounds;
  /** Whether the book holds a file of this name, not empty; every name counts as held when not given. */
  holds?: (name: string) => boolean;
}

/**
 * The package text (read from `path`) prepared for the EPUB reader, its manifest and spine held
 * to the bounds (the same text when nothing needed changing), its document as prepared, so that
 * the EPUB reader need not parse it again, and the spine items that gave way to a fallback
 * (`standIns`). A package that does not parse, or lacks its metadata, manifest or spine, refuses
 * the book.
 */
export function preparePackage(
  opf: string,
  path: string,
  { bounds = PACKAGE_BOUNDS, holds }: PackageOptions = {},
): { text: string; doc: Document; standIns: Map<string, number> } {
  const doc = new DOMParser().parseFromString(opf, "application/xml");
  if (doc.getElementsByTagName("parsererror").length) throw new BookOpeningError(OPENING_REASONS.invalidXml(path));
  const children = childrenNamed(doc);
  const [metadata] = children(doc.documentElement, "metadata");
  const [manifest] = children(doc.documentElement, "manifest");
  const [spine] = children(doc.documentElement, "spine");
  if (!metadata || !manifest || !spine) throw new BookOpeningError(OPENING_REASONS.incompletePackage(path));
  const bounded = boundMetadata(doc);
  const listed = boundManifestAndSpine(manifest, spine, children, bounds);
  const inBook = (item: Element) => {
    const name = holds ? resolveEntryName(item.getAttribute("href") ?? "", path) : null;
    return name === null || Boolean(holds?.(name));
  };
  const pointed = pointSpineAtShownItems(doc, inBook);
  const changed = bounded || listed || pointed.changed;
  return { text: changed ? new XMLSerializer().serializeToString(doc) : opf, doc, standIns: pointed.standIns };
}
