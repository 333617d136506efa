// Rows of `annotations` (the highlights).
import type { Annotation, BookId } from "../shared/types";
import { SqlRepository } from "./database";
import { mapAnnotationRow, type SqlRow } from "./rowMappers";

export class AnnotationRepository extends SqlRepository {
  async listByBook(bookId: BookId): Promise<Annotation[]> {
    const db = await this.getDatabase();
    const rows = await db.select<SqlRow>(
      `
  SELECT
    id AS id,
    book_id AS bookId,
    cfi AS cfi,
    section_index AS sectionIndex,
    selected_text AS selectedText,
    color AS color,
    note AS note,
    created_at AS createdAt,
    updated_at AS updatedAt
  FROM annotations
  WHERE book_id = $1
  ORDER BY section_index, created_at`,
      [bookId],
    );
    return rows.map(mapAnnotationRow).filter((annotation) => annotation !== null);
  }

  async add(annotation: Annotation): Promise<void> {
    const db = await this.getDatabase();
    await db.execute(
      `
  INSERT INTO annotations (
    id, book_id, cfi, section_index, selected_text, color, note,
    created_at, updated_at
  ) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)`,
      [
        annotation.id,
        annotation.bookId,
        annotation.cfi,
        annotation.sectionIndex,
        annotation.selectedText,
        annotation.color,
        annotation.note,
        annotation.createdAt,
        annotation.updatedAt,
      ],
    );
  }

  async update(annotation: Annotation): Promise<void> {
    const db = await this.getDatabase();
    await db.execute(
      `
  UPDATE annotations
  SET color = $1, note = $2, updated_at = $3
  WHERE id = $4 AND book_id = $5`,
      [annotation.color, annotation.note, annotation.updatedAt, annotation.id, annotation.bookId],
    );
  }

  async delete(id: string): Promise<void> {
    const db = await this.getDatabase();
    await db.execute("DELETE FROM annotations WHERE id = $1", [id]);
  }
}
