ALTER TABLE books
    ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0
    CHECK (is_favorite IN (0, 1));

CREATE INDEX IF NOT EXISTS books_favorite_idx
    ON books(is_favorite DESC, last_opened_at DESC, added_at DESC);
