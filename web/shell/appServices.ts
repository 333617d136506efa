// The page's services, wired once: `appServices` are the page's single instances, made when the
// main script loads; tests make their own set with a stand-in reader (and, where they need it,
// their own library or record services).
import { ReaderController, AnnotationService, BookmarkService } from "../reader";
import { DialogService, EpubPicker, LibraryService } from "../library";
import { AnnotationRepository, BookmarkRepository, LibraryRepository } from "../persistence";
import { PreferencesService } from "../shared/preferences";
import { BackupRepository, BackupService } from "../backup";
import { tellLayoutEnds, tellLayoutStarts } from "../platform";
import type { AppServices } from "./services";

export function createAppServices(
  parts: Pick<AppServices, "readerController"> & Partial<Pick<AppServices, "libraryService" | "annotationService" | "bookmarkService">>,
) {
  const dialogService = new DialogService();
  const preferencesService = new PreferencesService();
  return {
    dialogService,
    epubPicker: new EpubPicker(),
    libraryService: new LibraryService(new LibraryRepository()),
    annotationService: new AnnotationService(new AnnotationRepository()),
    bookmarkService: new BookmarkService(new BookmarkRepository()),
    preferencesService,
    backupService: new BackupService(new BackupRepository(), preferencesService, dialogService),
    ...parts,
  };
}

export const appServices = createAppServices({
  readerController: new ReaderController({ layoutStarts: tellLayoutStarts, layoutEnds: tellLayoutEnds }),
});
