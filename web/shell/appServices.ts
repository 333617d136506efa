// The page's single service instances, made once when the main script loads.
import { ReaderController } from "../reader/readerController";
import { DialogService } from "../shared/DialogService";
import { EpubPicker } from "../library/EpubPicker";
import { LibraryService } from "../library/LibraryService";
import { AnnotationRepository, BookmarkRepository, LibraryRepository } from "../persistence";
import { AnnotationService } from "../reader/annotations/annotationService";
import { BookmarkService } from "../reader/annotations/bookmarkService";
import { PreferencesService } from "../shared/preferences";
import { BackupRepository, BackupService } from "../backup";
import { tellLayoutEnds, tellLayoutStarts } from "../platform";

const readerController = new ReaderController({ layoutStarts: tellLayoutStarts, layoutEnds: tellLayoutEnds });
const dialogService = new DialogService();
const epubPicker = new EpubPicker();
const libraryService = new LibraryService(new LibraryRepository());
const annotationService = new AnnotationService(new AnnotationRepository());
const bookmarkService = new BookmarkService(new BookmarkRepository());
const preferencesService = new PreferencesService();
const backupService = new BackupService(new BackupRepository(), preferencesService, dialogService);

export const appServices = {
  readerController,
  dialogService,
  epubPicker,
  libraryService,
  annotationService,
  bookmarkService,
  preferencesService,
  backupService,
};
