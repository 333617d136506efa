// What the shell needs of each module service. The module's own instances (appServices.ts)
// satisfy it; tests hand in real services over the SQL test bridge and a fake reader.
import type { ReaderController, AnnotationService, BookmarkService } from "../reader";
import type { EpubPicker, LibraryService, DialogService } from "../library";
import type { PreferencesService } from "../shared/preferences";
import type { BackupService } from "../backup";

export interface AppServices {
  readerController: Pick<ReaderController, "open" | "close" | "preload">;
  dialogService: Pick<DialogService, "confirmBookRemoval" | "confirmUnshownBookOpening">;
  epubPicker: Pick<EpubPicker, "pick">;
  libraryService: Pick<
    LibraryService,
    | "listBooks"
    | "createCoverUrl"
    | "importBook"
    | "discardImport"
    | "readBook"
    | "finishOpening"
    | "removeBook"
    | "setFavorite"
    | "getReadingPosition"
    | "saveReadingPosition"
  >;
  annotationService: Pick<AnnotationService, "list" | "create" | "update" | "delete">;
  bookmarkService: Pick<BookmarkService, "list" | "save" | "delete">;
  preferencesService: Pick<PreferencesService, "load" | "save">;
  backupService: Pick<BackupService, "createBackup" | "restoreBackup">;
}
