export { DATABASE_URL } from "./database";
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
