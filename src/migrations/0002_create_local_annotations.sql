CREATE TABLE IF NOT EXISTS annotations (
    id TEXT PRIMARY KEY NOT NULL,
    book_id TEXT NOT NULL,
    cfi TEXT NOT NULL,
    section_index INTEGER NOT NULL CHECK (section_index >= 0),
    selected_text TEXT NOT NULL,
    color TEXT NOT NULL CHECK (color IN ('yellow', 'green', 'blue', 'pink')),
    note TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (book_id) REFERENCES books(id) ON DELETE CASCADE,
    UNIQUE (book_id, cfi)
);

CREATE INDEX IF NOT EXISTS annotations_book_section_idx
    ON annotations(book_id, section_index, created_at);
