CREATE TABLE IF NOT EXISTS books (
    id TEXT PRIMARY KEY NOT NULL,
    file_name TEXT NOT NULL,
    stored_path TEXT NOT NULL UNIQUE,
    file_hash TEXT NOT NULL UNIQUE,
    file_size INTEGER NOT NULL CHECK (file_size > 0),
    title TEXT NOT NULL,
    author TEXT,
    cover_path TEXT,
    added_at TEXT NOT NULL,
    last_opened_at TEXT
);

CREATE INDEX IF NOT EXISTS books_last_opened_idx
    ON books(last_opened_at DESC, added_at DESC);

CREATE TABLE IF NOT EXISTS reading_positions (
    book_id TEXT PRIMARY KEY NOT NULL,
    locator_json TEXT NOT NULL,
    progress REAL NOT NULL DEFAULT 0 CHECK (progress >= 0 AND progress <= 1),
    updated_at TEXT NOT NULL,
    FOREIGN KEY (book_id) REFERENCES books(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY NOT NULL,
    value_json TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
