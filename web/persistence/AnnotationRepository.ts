// Rows of `annotations` (the highlights).
import type { Annotation, BookId } from "../shared/types";
import { ANNOTATION_RECORD } from "../shared/storedRecords";
import { SqlRepository } from "./database";
import { mapAnnotationRow, type SqlRow } from "./rowMappers";
import { INSERT_ANNOTATION, UPDATE_ANNOTATION, selectAll, updateValuesOf, valuesOf } from "./statements";

const SELECT_ANNOTATIONS = selectAll(ANNOTATION_RECORD);

export class AnnotationRepository extends SqlRepository {
  async listByBook(bookId: BookId): Promise<Annotation[]> {
    const db = await this.getDatabase();
    const rows = await db.select<SqlRow>(
      `${SELECT_ANNOTATIONS}
  WHERE book_id = $1
  ORDER BY section_index, created_at`,
      [bookId],
    );
    return rows.map(mapAnnotationRow).filter((annotation) => annotation !== null);
  }

  async add(annotation: Annotation): Promise<void> {
    const db = await this.getDatabase();
    await db.execute(INSERT_ANNOTATION, valuesOf(ANNOTATION_RECORD, annotation));
  }

  /** Stores the fields the user edits and the time of the change. */
  async update(annotation: Annotation): Promise<void> {
    const db = await this.getDatabase();
    await db.execute(UPDATE_ANNOTATION.text, updateValuesOf(UPDATE_ANNOTATION, annotation));
  }

  async delete(id: string): Promise<void> {
    const db = await this.getDatabase();
    await db.execute("DELETE FROM annotations WHERE id = $1", [id]);
  }
}
