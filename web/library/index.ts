// What the rest of the page uses of the library.
export { BrandLogo } from "./BrandLogo";
export { CoverShelf } from "./CoverShelf";
export { DialogService } from "./DialogService";
export { EpubPicker } from "./EpubPicker";
export { LibraryService, type ImportResult, type RemoveBookResult } from "./LibraryService";
export { LibraryView, type LibraryFocus } from "./LibraryView";
