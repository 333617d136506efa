// What the rest of the page uses of the reader.
export { ReaderController } from "./readerController";
export type {
  PageRect,
  PaginationInfo,
  ReaderAnnotation,
  ReaderOpenOptions,
  ReaderSession,
  SearchOptions,
  SearchSummary,
  TextSelectionInfo,
  TocItem,
} from "./readerTypes";
export { requireAnnotationCfi } from "./readerPositions";
export { PAGE_THEME_COLORS } from "./book/bookStyles";
export { AnnotationService, applyAnnotationChanges, type AnnotationChanges } from "./annotations/annotationService";
export { BookmarkService } from "./annotations/bookmarkService";
export { AnnotationPopover } from "./annotations/AnnotationPopover";
export { AnnotationsMenu } from "./annotations/AnnotationsMenu";
export { BookmarksMenu } from "./annotations/BookmarksMenu";
export { BookSearchMenu } from "./search/BookSearchMenu";
export { ReadingProgressMenu } from "./controls/ReadingProgressMenu";
export { ReadingSettingsMenu } from "./controls/ReadingSettingsMenu";
export { TableOfContentsMenu } from "./controls/TableOfContentsMenu";
