// Lazy access to foliate-js: the view element and the highlight drawer, and the modules an
// opening needs, loaded ahead of it.
import type { BookView } from "foliate-js/view.js";
import type { HighlightDrawer } from "foliate-js/overlayer.js";

let viewModule: Promise<unknown> | null = null;

/** The view module, imported once for the life of the page (again after a failed import). */
function loadViewModule(): Promise<unknown> {
  viewModule ??= Promise.all([import("foliate-js/view.js"), import("./layout/mixedLayoutRenderer")]).catch((error: unknown) => {
    viewModule = null;
    throw error;
  });
  return viewModule;
}

/** A new `foliate-view` element. */
export async function loadBookView(): Promise<BookView> {
  await loadViewModule();
  return document.createElement("foliate-view") as BookView;
}

/**
 * Imports what opening a book needs (the view, its renderers, the EPUB and zip readers, the
 * highlight drawer), so that the first opening after a start neither fetches nor compiles them
 * while the user waits. A failure is left for the opening itself to meet and report.
 */
export function preloadBookModules(): Promise<void> {
  return Promise.all([
    loadViewModule(),
    import("foliate-js/paginator.js"),
    import("foliate-js/fixed-layout.js"),
    import("foliate-js/epub.js"),
    import("foliate-js/vendor/zip.js"),
    import("foliate-js/overlayer.js"),
  ]).then(
    () => undefined,
    () => undefined,
  );
}

export async function loadHighlightDrawer(): Promise<HighlightDrawer> {
  const { Overlayer } = await import("foliate-js/overlayer.js");
  return Overlayer.highlight;
}
