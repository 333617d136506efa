// Where the reader's records live: highlights and bookmarks are stored only inside the desktop
// host; outside it (the page previewed in a browser) they last as long as the book stays open.
// The reader's one view of the host.
import { isDesktopHost } from "../../platform";

export const storesRecords = (): boolean => isDesktopHost();
