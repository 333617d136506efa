export { DATABASE_URL, SqlRepository } from "./database";
export { BACKED_UP_TABLES, type BackedUpTable } from "./tables";
export {
  INSERT_BOOK,
  bookValues,
  INSERT_ANNOTATION,
  SELECT_ANNOTATIONS,
  annotationValues,
  INSERT_BOOKMARK,
  SELECT_BOOKMARKS,
  bookmarkValues,
} from "./statements";
export { LibraryRepository, type NewBook } from "./LibraryRepository";
export { AnnotationRepository } from "./AnnotationRepository";
export { BookmarkRepository } from "./BookmarkRepository";
export {
  mapBookRow,
  isAnnotationColor,
  mapAnnotationRow,
  mapBookmarkRow,
  type SqlRow,
} from "./rowMappers";
