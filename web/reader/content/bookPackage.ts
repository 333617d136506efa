// The package document as the EPUB reader is given it: its metadata bounded and its spine pointed
// at what the reader can show. The package is parsed once here; one that does not parse is given
// back unchanged, for the EPUB reader to refuse.
import { RECORD_TEXT_LIMITS, cutText } from "../../shared/recordLimits";
import { pointSpineAtShownItems } from "./bookSpine";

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

/** The package text prepared for the EPUB reader; the same text when nothing needed changing. */
export function preparePackage(opf: string): string {
  const doc = new DOMParser().parseFromString(opf, "application/xml");
  if (doc.getElementsByTagName("parsererror").length) return opf;
  const bounded = boundMetadata(doc);
  const pointed = pointSpineAtShownItems(doc);
  return bounded || pointed ? new XMLSerializer().serializeToString(doc) : opf;
}
