// The parser the EPUB reader reads its own documents with (the container, the package, the
// navigation document), made to parse each of them once. The reader has parsed the package
// already, to bound and point it (`preparePackage`), and reads the navigation document again after
// the EPUB reader, for the labels of image-only contents entries: a large book's package and
// contents run to hundreds of kilobytes, whose second read, check and parse the opening waited for.

export class BookParser {
  private readonly parser = new DOMParser();
  /** Documents parsed already, handed over for the next parse of their text. */
  private readonly ready = new Map<string, Document>();
  /** The entry whose text is parsed next, while the reader keeps what it parses. */
  private expected: { name: string; text: string } | null = null;
  private readonly kept = new Map<string, Document>();
  private keeping = true;

  /** The next parse of `text` gives `doc` instead of parsing it again. */
  handOver(text: string, doc: Document): void {
    this.ready.set(text, doc);
  }

  /** The text the entry `name` was read as: the document parsed of it next is kept under that name. */
  expect(name: string, text: string): void {
    if (this.keeping) this.expected = { name, text };
  }

  parseFromString(text: string, type: DOMParserSupportedType): Document {
    const doc = this.ready.get(text) ?? this.parser.parseFromString(text, type);
    this.ready.delete(text);
    if (this.expected?.text === text) this.kept.set(this.expected.name, doc);
    this.expected = null;
    return doc;
  }

  /** The document kept for the entry `name`, if it was read and parsed while keeping. */
  documentOf(name: unknown): Document | undefined {
    return typeof name === "string" ? this.kept.get(name) : undefined;
  }

  /** Lets go of every document kept; later parses keep nothing. */
  stopKeeping(): void {
    this.keeping = false;
    this.expected = null;
    this.kept.clear();
    this.ready.clear();
  }
}
