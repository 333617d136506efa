// The header's highlights and bookmarks menus, fed by the shell's two handler modules.
import { AnnotationsMenu, BookmarksMenu } from "../reader";
import type { ReadingLocator } from "../shared/types";
import type { Bookmarks } from "./useBookmarks";
import type { Highlights } from "./useHighlights";

export interface RecordMenusProps {
  closeSignal: number;
  highlights: Highlights;
  bookmarks: Bookmarks;
  /** A library book is open (no preview). */
  libraryBook: boolean;
  currentLocator: ReadingLocator | null;
  /** Adds a bookmark at the current position, titled by its contents entry. */
  onAddBookmark(): Promise<void>;
}

export function RecordMenus({
  closeSignal,
  highlights,
  bookmarks,
  libraryBook,
  currentLocator,
  onAddBookmark,
}: RecordMenusProps) {
  return (
    <>
      <AnnotationsMenu
        annotations={highlights.annotations}
        closeSignal={closeSignal}
        onNavigate={highlights.handleNavigateAnnotation}
      />
      <BookmarksMenu
        bookmarks={bookmarks.bookmarks}
        canAdd={libraryBook && currentLocator !== null}
        closeSignal={closeSignal}
        currentCfi={currentLocator?.value ?? null}
        onAdd={onAddBookmark}
        onDelete={bookmarks.handleDeleteBookmark}
        onNavigate={bookmarks.handleNavigateBookmark}
      />
    </>
  );
}
