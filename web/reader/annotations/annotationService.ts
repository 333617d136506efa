// Highlights of a book over their repository. Outside the desktop host nothing is stored: the
// records live as long as the previewed book stays open.
import { storesRecords } from "./recordStorage";
import type { AnnotationRepository } from "../../persistence";
import type { Annotation, AnnotationColor, BookId } from "../../shared/types";
import { DEFAULT_ANNOTATION_COLOR, MAX_SELECTED_TEXT_LENGTH } from "./annotationColors";
import type { TextSelectionInfo } from "../readerTypes";
import { cutText } from "../../shared/recordLimits";

const now = () => new Date().toISOString();

/** A note as stored: trimmed, and null when nothing is left. */
function cleanNote(note: string | null): string | null {
  const trimmed = note?.trim() ?? "";
  return trimmed === "" ? null : trimmed;
}

/**
 * How a change given applies to each field the user edits (those the records' description marks
 * editable, which the repository's update stores): a colour replaces, a note is stored cleaned.
 */
export const ANNOTATION_CHANGES = {
  color: (color: AnnotationColor) => color,
  note: (note: string | null) => cleanNote(note),
} satisfies { readonly [K in keyof Annotation]?: (value: never) => Annotation[K] };

type EditedField = keyof typeof ANNOTATION_CHANGES;

/** The edited fields' new values; a field left out keeps its value. */
export type AnnotationChanges = { [K in EditedField]?: Parameters<(typeof ANNOTATION_CHANGES)[K]>[0] };

/** The annotation as a change leaves it. */
export function applyAnnotationChanges(annotation: Annotation, changes: AnnotationChanges): Annotation {
  const changed: Record<string, unknown> = { ...annotation };
  for (const [field, apply] of Object.entries(ANNOTATION_CHANGES) as Array<[EditedField, (value: unknown) => unknown]>) {
    if (changes[field] !== undefined) changed[field] = apply(changes[field]);
  }
  return changed as unknown as Annotation;
}

/** The selection's first MAX_SELECTED_TEXT_LENGTH code units, never half a surrogate pair. */
export function cutSelectedText(text: string): string {
  return cutText(text, MAX_SELECTED_TEXT_LENGTH);
}

export class AnnotationService {
  constructor(readonly repository: Pick<AnnotationRepository, "listByBook" | "add" | "update" | "delete">) {}

  async list(bookId: BookId): Promise<Annotation[]> {
    if (!storesRecords()) return [];
    return this.repository.listByBook(bookId);
  }

  // The book id, CFI and section come from the reader; the database's constraints refuse the rest.
  async create(bookId: BookId, selection: TextSelectionInfo): Promise<Annotation> {
    const time = now();
    const annotation: Annotation = {
      id: crypto.randomUUID(),
      bookId,
      cfi: selection.cfi,
      sectionIndex: selection.sectionIndex,
      selectedText: cutSelectedText(selection.text),
      color: DEFAULT_ANNOTATION_COLOR,
      note: null,
      createdAt: time,
      updatedAt: time,
    };
    if (storesRecords()) await this.repository.add(annotation);
    return annotation;
  }

  async update(annotation: Annotation, changes: AnnotationChanges): Promise<Annotation> {
    const updated: Annotation = { ...applyAnnotationChanges(annotation, changes), updatedAt: now() };
    if (storesRecords()) await this.repository.update(updated);
    return updated;
  }

  async delete(annotation: Annotation): Promise<void> {
    if (storesRecords()) await this.repository.delete(annotation.id);
  }
}
