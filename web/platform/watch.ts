// The page's word to the host's web-process watch: a section of a book is being laid out. The
// engine lays it out on the page's one thread and answers nothing meanwhile; told beforehand,
// the watch waits for it as long as a section of that size may take, instead of ending the page.
import { invokeCommand } from "./invoke";
import { isDesktopHost } from "./host";

const LAYOUT_NOTICE = "watch|section_layout";

/** Before a long layout: the bytes of the section's markup. Resolves once the host knows. */
export async function tellLayoutStarts(bytes: number): Promise<void> {
  if (!isDesktopHost()) return;
  await invokeCommand(LAYOUT_NOTICE, { bytes: Math.max(1, Math.round(bytes)) });
}

/** After it: from now on the page answers at the usual time again. */
export async function tellLayoutEnds(): Promise<void> {
  if (!isDesktopHost()) return;
  await invokeCommand(LAYOUT_NOTICE, { bytes: 0 });
}
