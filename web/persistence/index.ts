export { DATABASE_URL, SqlRepository } from "./database";
export {
  INSERT_BOOK,
  INSERT_READING_POSITION,
  INSERT_ANNOTATION,
  INSERT_BOOKMARK,
  INSERT_SETTING,
  selectAll,
  valuesOf,
} from "./statements";
export { LibraryRepository } from "./LibraryRepository";
export { AnnotationRepository } from "./AnnotationRepository";
export { BookmarkRepository } from "./BookmarkRepository";
export {
  mapBookRow,
  mapStoredBookRow,
  isAnnotationColor,
  mapAnnotationRow,
  mapBookmarkRow,
  type SqlRow,
} from "./rowMappers";
