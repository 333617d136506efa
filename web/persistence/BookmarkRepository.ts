// Rows of `bookmarks`.
import type { BookId, Bookmark } from "../shared/types";
import { BOOKMARK_RECORD } from "../shared/storedRecords";
import { SqlRepository } from "./database";
import { mapBookmarkRow, type SqlRow } from "./rowMappers";
import { INSERT_BOOKMARK, selectAll, valuesOf } from "./statements";

const BOOKMARK_SELECT = selectAll(BOOKMARK_RECORD);

export class BookmarkRepository extends SqlRepository {
  async listByBook(bookId: BookId): Promise<Bookmark[]> {
    const db = await this.getDatabase();
    const rows = await db.select<SqlRow>(
      `${BOOKMARK_SELECT}
  WHERE book_id = $1
  ORDER BY progress, created_at`,
      [bookId],
    );
    return rows.map(mapBookmarkRow).filter((bookmark) => bookmark !== null);
  }

  /**
   * Stores the bookmark, or updates the one already at its position; answers the stored record,
   * which keeps its own id and creation time.
   */
  async save(bookmark: Bookmark): Promise<Bookmark> {
    const db = await this.getDatabase();
    await db.execute(
      `${INSERT_BOOKMARK}
  ON CONFLICT(book_id, cfi) DO UPDATE SET
    progress = excluded.progress,
    label = excluded.label,
    updated_at = excluded.updated_at`,
      valuesOf(BOOKMARK_RECORD, bookmark),
    );
    const rows = await db.select<SqlRow>(
      `${BOOKMARK_SELECT}
  WHERE book_id = $1 AND cfi = $2
  LIMIT 1`,
      [bookmark.bookId, bookmark.cfi],
    );
    const stored = rows.length > 0 ? mapBookmarkRow(rows[0]) : null;
    if (!stored) throw new Error("O marcador salvo não pôde ser recuperado.");
    return stored;
  }

  async delete(id: string, bookId: BookId): Promise<void> {
    const db = await this.getDatabase();
    await db.execute("DELETE FROM bookmarks WHERE id = $1 AND book_id = $2", [id, bookId]);
  }
}
