// A backup's manifest text as this version writes it, kept as it is for good: every later
// version must still restore it. Never edit it for a new field; give the field a `default` in
// web/shared/storedRecords.json, which a backup without the field restores.
export const FROZEN_MANIFEST_TEXT =
  '{"format":"lumenpage-backup","version":1,"createdAt":"2026-04-18T09:15:42.031Z",' +
  '"preferences":{"appTheme":"light","layout":"paginated","fontFamily":"accessible",' +
  '"fontScale":140,"pageTheme":"dark"},' +
  '"data":{"books":[{"id":"3f2b8c1d-6e4a-4b7f-9c2d-5a1e8b3c7d90","fileName":"O Guarani.epub",' +
  '"storedPath":"library/3f2b8c1d-6e4a-4b7f-9c2d-5a1e8b3c7d90.epub",' +
  '"fileHash":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",' +
  '"fileSize":48213,"title":"O Guarani","author":"José de Alencar",' +
  '"coverPath":"library/covers/3f2b8c1d-6e4a-4b7f-9c2d-5a1e8b3c7d90.png","isFavorite":false,' +
  '"addedAt":"2026-04-01T18:00:00.000Z","lastOpenedAt":"2026-04-18T09:00:00.000Z"},' +
  '{"id":"8a7c6b5d-4e3f-4a2b-8c1d-0e9f8a7b6c5d","fileName":"notas.epub",' +
  '"storedPath":"library/8a7c6b5d-4e3f-4a2b-8c1d-0e9f8a7b6c5d.epub",' +
  '"fileHash":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","fileSize":7,' +
  '"title":"notas","author":null,"coverPath":null,"isFavorite":true,' +
  '"addedAt":"2026-04-02T07:30:00.000Z","lastOpenedAt":null}],' +
  '"readingPositions":[{"bookId":"3f2b8c1d-6e4a-4b7f-9c2d-5a1e8b3c7d90",' +
  '"locator":{"version":1,"type":"epub-cfi","value":"epubcfi(/6/12!/4/2/3:40)",' +
  '"progress":0.375},"progress":0.375,"updatedAt":"2026-04-18T09:10:00.000Z"}],' +
  '"annotations":[{"id":"4c3b2a19-0f8e-4d7c-9b6a-5f4e3d2c1b0a",' +
  '"bookId":"3f2b8c1d-6e4a-4b7f-9c2d-5a1e8b3c7d90","cfi":"epubcfi(/6/12!/4/2,/3:0,/3:22)",' +
  '"sectionIndex":5,"selectedText":"De um dos cabeços da Serra dos Órgãos","color":"green",' +
  '"note":"Abertura do romance","createdAt":"2026-04-10T20:00:00.000Z",' +
  '"updatedAt":"2026-04-11T08:00:00.000Z"},{"id":"5d4c3b2a-1f0e-4d8c-8b7a-6f5e4d3c2b1a",' +
  '"bookId":"8a7c6b5d-4e3f-4a2b-8c1d-0e9f8a7b6c5d","cfi":"epubcfi(/6/2!/4/1,/1:0,/1:4)",' +
  '"sectionIndex":0,"selectedText":"nota","color":"blue","note":null,' +
  '"createdAt":"2026-04-03T10:00:00.000Z","updatedAt":"2026-04-03T10:00:00.000Z"}],' +
  '"bookmarks":[{"id":"6e5d4c3b-2a1f-4e9d-9c8b-7a6f5e4d3c2b",' +
  '"bookId":"3f2b8c1d-6e4a-4b7f-9c2d-5a1e8b3c7d90","cfi":"epubcfi(/6/20!/4/2/1:0)",' +
  '"progress":0.6,"label":"Segunda parte","createdAt":"2026-04-12T21:00:00.000Z",' +
  '"updatedAt":"2026-04-12T21:00:00.000Z"}],"settings":[{"key":"library.view",' +
  '"valueJson":"{\\"sort\\":\\"title\\",\\"favorites\\":false}",' +
  '"updatedAt":"2026-04-05T12:00:00.000Z"}]}}';
