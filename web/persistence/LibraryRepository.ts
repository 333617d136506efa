// Rows of `books` and `reading_positions`.
import type { Book, BookId, BookMetadata, ReadingLocator } from "../shared/types";
import { SqlRepository } from "./database";
import { readStoredLocator, serializeLocator } from "../shared/readingLocator";
import { mapBookRow, type SqlRow } from "./rowMappers";
import { bookValues, INSERT_BOOK, type BookRowValues } from "./statements";

/** A book as the page stores it; `readingProgress` lives in `reading_positions`. */
export type NewBook = BookRowValues;

const BOOK_SELECT = `
  SELECT
    books.id AS id,
    books.file_name AS fileName,
    books.stored_path AS storedPath,
    books.file_hash AS fileHash,
    books.file_size AS fileSize,
    books.title AS title,
    books.author AS author,
    books.cover_path AS coverPath,
    books.is_favorite AS isFavorite,
    books.added_at AS addedAt,
    books.last_opened_at AS lastOpenedAt,
    reading_positions.progress AS readingProgress
  FROM books
  LEFT JOIN reading_positions ON reading_positions.book_id = books.id`;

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

  async addBook(book: NewBook): Promise<void> {
    const db = await this.getDatabase();
    await db.execute(INSERT_BOOK, bookValues(book));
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
    await db.execute(
      `
  INSERT INTO reading_positions (book_id, locator_json, progress, updated_at)
  VALUES ($1, $2, $3, $4)
  ON CONFLICT(book_id) DO UPDATE SET
    locator_json = excluded.locator_json,
    progress = excluded.progress,
    updated_at = excluded.updated_at`,
      [bookId, serializeLocator(locator), locator.progress, updatedAt],
    );
  }
}
