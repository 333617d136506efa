// What the shell needs of each module service. The module's own instances (appServices.ts)
// satisfy it; tests hand in real services over the SQL test bridge and a fake reader.
import type { ReaderController } from "../reader/readerController";
import type { EpubPicker } from "../library/EpubPicker";
import type { LibraryService } from "../library/LibraryService";
import type { DialogService } from "../shared/DialogService";
import type { AnnotationService } from "../reader/annotations/annotationService";
import type { BookmarkService } from "../reader/annotations/bookmarkService";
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
