// A backup's manifest text as this version writes it, kept as it is for good: every later
// version must still restore it. Never edit it for a new field; give the field a `default` in
// web/shared/storedRecords.json, which a backup without the field restores.
export const FROZEN_MANIFEST_TEXT =
  '{"format":"lumenpage-backup","version":1,"createdAt":"2025-03-09T12:34:56.789Z",' +
  '"preferences":{"appTheme":"dark","layout":"scrolled","fontFamily":"clean","fontScale":90,' +
  '"pageTheme":"white"},"data":{"books":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e",' +
  '"fileName":"Dom Casmurro.epub","storedPath":"library/0f8fad5b-d9cb-469f-a165-70867728950e.epub",' +
  '"fileHash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","fileSize":1234,' +
  '"title":"Dom Casmurro","author":"Machado de Assis",' +
  '"coverPath":"library/covers/0f8fad5b-d9cb-469f-a165-70867728950e.jpg","isFavorite":true,' +
  '"addedAt":"2025-03-01T08:00:00.000Z","lastOpenedAt":"2025-03-09T12:00:00.000Z"},' +
  '{"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","fileName":"b.epub",' +
  '"storedPath":"library/7c9e6679-7425-40de-944b-e07fc1f90ae7.epub",' +
  '"fileHash":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","fileSize":1,"title":"B",' +
  '"author":null,"coverPath":null,"isFavorite":false,"addedAt":"2025-03-02T08:00:00.000Z",' +
  '"lastOpenedAt":null}],' +
  '"readingPositions":[{"bookId":"0f8fad5b-d9cb-469f-a165-70867728950e","locator":{"version":1,' +
  '"type":"epub-cfi","value":"epubcfi(/6/4!/4/2/1:0)","progress":0.5},"progress":0.5,' +
  '"updatedAt":"2025-03-09T12:00:00.000Z"}],' +
  '"annotations":[{"id":"9b2d4c1e-3f5a-4e6b-8c7d-1a2b3c4d5e6f",' +
  '"bookId":"0f8fad5b-d9cb-469f-a165-70867728950e","cfi":"epubcfi(/6/4!/4/2,/1:0,/1:12)","sectionIndex":2,' +
  '"selectedText":"Uma noite destas, vindo da cidade","color":"pink","note":"Uma nota\\ncom duas linhas",' +
  '"createdAt":"2025-03-09T12:00:01.000Z","updatedAt":"2025-03-09T12:00:01.500Z"},' +
  '{"id":"1b2d4c1e-3f5a-4e6b-8c7d-1a2b3c4d5e6f","bookId":"7c9e6679-7425-40de-944b-e07fc1f90ae7",' +
  '"cfi":"epubcfi(/6/2!/4/2,/1:0,/1:1)","sectionIndex":0,"selectedText":"a","color":"yellow","note":null,' +
  '"createdAt":"2025-03-09T12:00:00.000Z","updatedAt":"2025-03-09T12:00:00.000Z"}],' +
  '"bookmarks":[{"id":"5d1c0a8e-2b3f-4a6c-9d7e-8f0a1b2c3d4e",' +
  '"bookId":"0f8fad5b-d9cb-469f-a165-70867728950e","cfi":"epubcfi(/6/4!/4/2/1:0)","progress":0.125,' +
  '"label":"Capítulo I — “Do título”","createdAt":"2025-03-09T12:00:02.000Z",' +
  '"updatedAt":"2025-03-09T12:00:02.500Z"}],' +
  '"settings":[{"key":"library.sort","valueJson":"{\\"a\\":[1,\\"é\\"]}",' +
  '"updatedAt":"2025-03-09T12:00:03.000Z"}]}}';
