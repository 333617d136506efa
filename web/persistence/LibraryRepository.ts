// Rows of `books` and `reading_positions`.
import type { Book, BookId, BookMetadata, ReadingLocator, StoredBook } from "../shared/types";
import { BOOK_RECORD, READING_POSITION_RECORD } from "../shared/storedRecords";
import { SqlRepository } from "./database";
import { readStoredLocator } from "../shared/readingLocator";
import { mapBookRow, type SqlRow } from "./rowMappers";
import { INSERT_BOOK, INSERT_READING_POSITION, replacingOnConflict, selectList, valuesOf } from "./statements";

// Every column of a book, and its reading progress from its position when it has one.
const BOOK_SELECT = `
  SELECT
    ${selectList(BOOK_RECORD, "books.")},
    reading_positions.progress AS readingProgress
  FROM books
  LEFT JOIN reading_positions ON reading_positions.book_id = books.id`;

// One position per book: a second save replaces the first.
const SAVE_READING_POSITION = `${INSERT_READING_POSITION}${replacingOnConflict(READING_POSITION_RECORD)}`;

export class LibraryRepository extends SqlRepository {
  async listBooks(): Promise<Book[]> {
    const db = await this.getDatabase();
    const rows = await db.select<SqlRow>(`${BOOK_SELECT}
  ORDER BY COALESCE(books.last_opened_at, books.added_at) DESC`);
    return rows.map(mapBookRow);
  }

  async findBookByHash(fileHash: string): Promise<Book | null> {
    const db = await this.getDatabase();
    const rows = await db.select<SqlRow>(
      `${BOOK_SELECT}
  WHERE books.file_hash = $1
  LIMIT 1`,
      [fileHash],
    );
    return rows.length > 0 ? mapBookRow(rows[0]) : null;
  }

  async addBook(book: StoredBook): Promise<void> {
    const db = await this.getDatabase();
    await db.execute(INSERT_BOOK, valuesOf(BOOK_RECORD, book));
  }

  async updateBookMetadata(
    bookId: BookId,
    metadata: Pick<BookMetadata, "title" | "author">,
    coverPath: string | null,
    openedAt: string,
  ): Promise<void> {
    const db = await this.getDatabase();
    await db.execute(
      `
  UPDATE books
  SET title = $1, author = $2, cover_path = $3, last_opened_at = $4
  WHERE id = $5`,
      [metadata.title, metadata.author ?? null, coverPath, openedAt, bookId],
    );
  }

  async setFavorite(bookId: BookId, value: boolean): Promise<void> {
    const db = await this.getDatabase();
    await db.execute("UPDATE books SET is_favorite = $1 WHERE id = $2", [value ? 1 : 0, bookId]);
  }

  /** Dependent rows first, the book last; each statement commits on its own. */
  async deleteBook(bookId: BookId): Promise<void> {
    const db = await this.getDatabase();
    await db.execute("DELETE FROM bookmarks WHERE book_id = $1", [bookId]);
    await db.execute("DELETE FROM annotations WHERE book_id = $1", [bookId]);
    await db.execute("DELETE FROM reading_positions WHERE book_id = $1", [bookId]);
    await db.execute("DELETE FROM books WHERE id = $1", [bookId]);
  }

  async getReadingPosition(bookId: BookId): Promise<ReadingLocator | null> {
    const db = await this.getDatabase();
    const rows = await db.select<SqlRow>(
      `
  SELECT locator_json AS locatorJson
  FROM reading_positions
  WHERE book_id = $1
  LIMIT 1`,
      [bookId],
    );
    return rows.length > 0 ? readStoredLocator(rows[0].locatorJson) : null;
  }

  async saveReadingPosition(bookId: BookId, locator: ReadingLocator, updatedAt: string): Promise<void> {
    const db = await this.getDatabase();
    const position = { bookId, locator, progress: locator.progress, updatedAt };
    await db.execute(SAVE_READING_POSITION, valuesOf(READING_POSITION_RECORD, position));
  }
}
