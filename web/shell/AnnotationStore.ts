// The open book's highlights, kept once: by CFI, as the shell changes them and the reader draws
// them (it is handed the map itself, read-only). The list in display order is derived from it,
// made again only after a change, so that a render reads the same list until the next one.
import type { Annotation } from "../shared/types";
import { sortAnnotations } from "./readerRecords";

export class AnnotationStore {
  private readonly records = new Map<string, Annotation>();
  private sorted: Annotation[] = [];
  private readonly listeners = new Set<() => void>();

  /** The highlights by CFI, live: what the reader draws and answers a press on. */
  get byCfi(): ReadonlyMap<string, Annotation> {
    return this.records;
  }

  get(cfi: string): Annotation | undefined {
    return this.records.get(cfi);
  }

  /** By section, then creation time; the same list until the next change. */
  readonly list = (): Annotation[] => this.sorted;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Adds a highlight, or replaces the one with its CFI. */
  put(annotation: Annotation): void {
    this.records.set(annotation.cfi, annotation);
    this.changed();
  }

  remove(cfi: string): void {
    if (this.records.delete(cfi)) this.changed();
  }

  /** The highlights of a book: of two with the same CFI the later one stays. */
  replace(annotations: readonly Annotation[]): void {
    this.records.clear();
    for (const annotation of annotations) this.records.set(annotation.cfi, annotation);
    this.changed();
  }

  clear(): void {
    this.replace([]);
  }

  private changed(): void {
    this.sorted = sortAnnotations(this.records.values());
    for (const listener of this.listeners) listener();
  }
}
