// The EPUB file read into foliate-js's book: its zip read in place, each entry found, bounded,
// decoded and checked before the EPUB reader parses it, and the book's sections, fallbacks and
// cleaning put in place.
import { markedPageMessage, markupKind, mediaTypeEssence, refusalMarkup, sanitizeSectionData } from "./bookContent";
import { InflationBudget, inflationBudgetFor, readEntryBlob, readEntryText } from "./bookEntries";
import { MAX_COVER_BYTES } from "../book/bookMetadata";
import { mapStyleSheetData } from "./prefixedCss";
import { lendRootAsBody } from "./sectionDocuments";
import { labelImageEntries } from "../book/tocImageLabels";
import { settleBookLanguage } from "../book/bookLanguage";
import { CONTAINER_PATH, followStandIns, packagePathOf } from "./bookSpine";
import { EntryNames } from "./entryNames";
import { fallBackForImages, imageFallbacks, manifestResources } from "./imageFallbacks";
import { fitLongTextInSteps } from "./longText";
import { LARGE_SECTION_BYTES } from "../layout/largeSections";
import { BookOpeningError, OPENING_REASONS, openingErrorOf } from "./openingErrors";
import { guardSectionLoads } from "./sectionPages";
import { preparePackage } from "./bookPackage";
import { BookParser } from "./bookParser";
import { BookContentRefusal, MAX_MARKUP_BYTES, MAX_RESOURCE_BYTES, checkBookText, type ParseMode } from "./bookTextScan";
import type { FoliateBook } from "foliate-js/epub.js";
import type { PickedFile } from "../../shared/types";
import { nextTask } from "../../shared/nextTask";
import { isZip, readZipEntries } from "./zipReader";

/** How the EPUB reader parses a document of this type (before the package is read: as XML only). */
function parseModeOf(type: string | undefined): ParseMode {
  if (type === undefined) return "xml";
  const essence = mediaTypeEssence(type);
  if (essence === "text/html") return "html";
  return essence === "text/css" ? "none" : "xml-or-html";
}

const DOCUMENT_TYPES = new Set(["text/html", "application/xhtml+xml", "image/svg+xml", "text/xml", "application/xml"]);

/**
 * A section's document for search and the contents, as the EPUB reader makes it, but never of a
 * document refused before parsing or of a type that is no document (those give the page the
 * reader shows, or an empty one).
 */
async function sectionDocument(text: () => Promise<string | null>, type: string | undefined): Promise<Document> {
  const parser = new DOMParser();
  const page = (message: string) => parser.parseFromString(refusalMarkup(message), "application/xhtml+xml");
  const marked = markedPageMessage(type);
  if (marked !== null) return page(marked);
  const essence = mediaTypeEssence(type ?? "");
  if (!essence || !DOCUMENT_TYPES.has(essence)) return parser.parseFromString("<html/>", "text/html");
  try {
    const markup = await text();
    // a file the zip lacks has no text to search (parsed, nothing would be the parser's own error)
    if (markup === null) return parser.parseFromString("<html/>", "text/html");
    // reading and checking a large section's text and parsing it are each a long step: the page answers between them
    await nextTask();
    const doc = parser.parseFromString(markup, essence as DOMParserSupportedType);
    // what the reader does not show, the search does not find either; in a section large enough
    // to be laid out in parts, the parse and each pass over the document are tasks of their own
    const large = markup.length >= LARGE_SECTION_BYTES;
    const steps = fitLongTextInSteps(doc, markup.length);
    do {
      if (large) await nextTask();
    } while (!steps.next().done);
    // the library's search reads the body's language, which an SVG page has no body for
    lendRootAsBody(doc);
    return doc;
  } catch (error) {
    // a damaged file fails the reading, so that a search says it could not read the section
    if (error instanceof BookContentRefusal && error.reason === "corrupt") throw new Error(error.readingMessage);
    if (error instanceof BookContentRefusal) return page(error.sectionMessage);
    throw error;
  }
}

/** The text `sectionDocument` parses as XML, or null where it parses it as HTML or shows a page of its own. */
async function sectionMarkup(text: () => Promise<string | null>, type: string | undefined): Promise<string | null> {
  const essence = mediaTypeEssence(type ?? "");
  if (markedPageMessage(type) !== null || !essence || !DOCUMENT_TYPES.has(essence) || essence === "text/html") return null;
  try {
    return await text();
  } catch (error) {
    if (error instanceof BookContentRefusal) return null;
    throw error;
  }
}

/**
 * Reads the EPUB through foliate's own EPUB module and zip.js (workers off), refusing a book that
 * cannot be read with the reader's reason (`BookOpeningError`). Building the book here keeps the
 * view from probing other formats, whose modules would otherwise be fetched for a file that is not
 * a zip. Every entry is found by its name as the EPUB rules compare names, read under a bound on
 * its inflated size and decoded as it declares, and every text is checked (`checkBookText`) before
 * the EPUB reader parses it; the package is read with its metadata, manifest and spine bounded and
 * its spine pointed at what the reader can show. A section that cannot be shown gives the page
 * that says why.
 */
export async function makeEpubBook(file: PickedFile): Promise<FoliateBook> {
  try {
    return await readEpubBook(file);
  } catch (error) {
    throw openingErrorOf(error);
  }
}

async function readEpubBook(file: PickedFile): Promise<FoliateBook> {
  const { bytes } = file;
  if (!bytes.length) throw new BookOpeningError(OPENING_REASONS.empty);
  if (!isZip(bytes)) throw new BookOpeningError(OPENING_REASONS.notZip);
  const entries = new EntryNames(
    await readZipEntries(bytes).catch((error: unknown) => {
      console.warn("Não foi possível ler o zip do EPUB.", error);
      throw new BookOpeningError(OPENING_REASONS.damagedZip);
    }),
  );
  // one budget for every byte this book inflates while it is open
  const budget = new InflationBudget(inflationBudgetFor(bytes.length));
  // the manifest's types, known once the package is read; what is read before is XML
  const typeOf = new Map<string, string>();
  // the spine's files, known once the package is read: those a missing or refused file shows a page for
  let sectionNames = new Set<string>();
  let packagePath: string | null = null;
  // the spine items that gave way to a fallback, known once the package is read
  let standIns = new Map<string, number>();
  // the container and the package refuse the book; any other document that cannot be read is left out
  const refusesBook = (name: string) => name === CONTAINER_PATH || name === packagePath;
  const parser = new BookParser();
  const loadText = async (name: string): Promise<string | null> => {
    const entry = entries.find(name);
    if (!entry) {
      if (name === CONTAINER_PATH) throw new BookOpeningError(OPENING_REASONS.noContainer);
      if (name === packagePath) throw new BookOpeningError(OPENING_REASONS.missingPackage(name));
      if (sectionNames.has(name)) throw new BookContentRefusal("missing");
      return null;
    }
    let text: string;
    try {
      text = await readEntryText(entry, MAX_MARKUP_BYTES, budget, bytes);
      checkBookText(text, parseModeOf(typeOf.get(name)));
    } catch (error) {
      if (refusesBook(name) || sectionNames.has(name) || !(error instanceof BookContentRefusal)) throw error;
      console.warn(`Um documento do EPUB foi deixado de fora: ${error.message}`, name);
      return null;
    }
    if (name === CONTAINER_PATH) packagePath = packagePathOf(text);
    if (name !== packagePath) {
      parser.expect(name, text);
      return text;
    }
    const prepared = preparePackage(text, name, { holds: (file) => (entries.find(file)?.uncompressedSize ?? 0) > 0 });
    standIns = prepared.standIns;
    parser.handOver(prepared.text, prepared.doc);
    return prepared.text;
  };
  const { EPUB } = await import("foliate-js/epub.js");
  const epub = new EPUB({
    loadText,
    loadBlob: (name, type) => {
      const entry = entries.find(name);
      if (!entry) {
        if (sectionNames.has(name)) throw new BookContentRefusal("missing");
        return null;
      }
      // an image or a font past its bound is left out; a document is replaced by the reader's page
      return readEntryBlob(entry, type, MAX_RESOURCE_BYTES, budget, bytes).catch((error: unknown) => {
        if (error instanceof BookContentRefusal && markupKind(mediaTypeEssence(type ?? "")) === null && !sectionNames.has(name)) {
          return new Blob([]);
        }
        throw error;
      });
    },
    getSize: (name) => entries.find(name)?.uncompressedSize ?? 0,
  });
  epub.parser = parser;
  const opened = await epub.init();
  if (!opened.sections.length) throw new BookOpeningError(OPENING_REASONS.noSections);
  // before the view reads the language and the renderers the progression
  settleBookLanguage(opened);
  for (const item of opened.resources?.manifest ?? []) {
    if (typeof item.href === "string" && typeof item.mediaType === "string") typeOf.set(item.href, item.mediaType);
  }
  sectionNames = new Set(opened.sections.flatMap((section) => (typeof section.id === "string" ? [section.id] : [])));
  for (const section of opened.sections) {
    if (typeof section.id !== "string") continue;
    const name = section.id;
    section.createDocument = () => sectionDocument(() => loadText(name), typeOf.get(name));
    section.loadMarkup = () => sectionMarkup(() => loadText(name), typeOf.get(name));
    section.documentOf = (markup) => sectionDocument(async () => markup, typeOf.get(name));
  }
  // before the cleaning, which then sees the fallback's type
  const fallbacks = imageFallbacks(manifestResources(opened.resources));
  const loadBlob = opened.loadBlob?.bind(opened);
  if (fallbacks.size && loadBlob) opened.transformTarget?.addEventListener("data", fallBackForImages(fallbacks, loadBlob));
  followStandIns(opened, standIns);
  const loads = guardSectionLoads(opened.sections);
  opened.duringJump = loads.duringJump;
  const destroy = opened.destroy?.bind(opened);
  opened.destroy = () => {
    loads.release();
    destroy?.();
  };
  opened.transformTarget?.addEventListener("data", sanitizeSectionData);
  // before the renderer's own style sheet listener, which only drops the prefixes
  opened.transformTarget?.addEventListener("data", mapStyleSheetData);
  opened.handedBytes = recordHandedBytes(opened, sectionNames);
  labelTocImages(opened, parser.documentOf(opened.resources?.navPath));
  parser.stopKeeping();
  // A cover too large to keep is known from its zip entry; reading it whole would only be thrown away.
  const getCover = opened.getCover?.bind(opened);
  if (getCover) {
    opened.getCover = async () => {
      const href = opened.resources?.cover?.href;
      const size = typeof href === "string" ? (entries.find(href)?.uncompressedSize ?? 0) : 0;
      return size > MAX_COVER_BYTES ? null : getCover();
    };
  }
  return opened;
}

/**
 * The bytes of the document each section's frame was last handed, cleaned (a refused section's is
 * the short page that says why), by the section's name; 0 for a section not handed one yet.
 */
function recordHandedBytes(book: FoliateBook, sectionNames: ReadonlySet<string>): (name: unknown) => number | undefined {
  const handed = new Map<string, number>();
  book.transformTarget?.addEventListener("data", (event) => {
    const detail = (event as CustomEvent<{ data: unknown; name?: unknown }>).detail;
    const { name } = detail;
    if (typeof name !== "string" || !sectionNames.has(name)) return;
    handed.delete(name);
    Promise.resolve(detail.data).then(
      (data) => handed.set(name, typeof data === "string" ? data.length : data instanceof Blob ? data.size : 0),
      () => undefined,
    );
  });
  return (name) => (typeof name === "string" && sectionNames.has(name) ? (handed.get(name) ?? 0) : undefined);
}

/**
 * Labels the contents entries that show only an image, from the navigation document the EPUB
 * reader made them of; without one (none, or one that did not parse) nothing changes.
 */
function labelTocImages(book: FoliateBook, nav: Document | undefined): void {
  if (!Array.isArray(book.toc) || !nav) return;
  try {
    labelImageEntries(book.toc, nav);
  } catch (error) {
    console.warn(error);
  }
}
