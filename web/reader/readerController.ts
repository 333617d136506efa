// The only owner of the book on screen: opens it in a `foliate-view`, turns the element's events
// into the shell's callbacks and gives the shell a session of operations on the open book. The
// opening is a row of steps; each leaves its cleanup on one list, which closing runs in reverse
// (a failed opening too).
import type { CoverImage, PickedFile } from "../shared/types";
import { extractCover } from "./book/bookMetadata";
import { firstPagePainted } from "./firstPaint";
import { paceSearchMarks } from "./search/searchMarks";
import { loadBookView, loadHighlightDrawer, preloadBookModules } from "./viewLoader";
import { makeEpubBook } from "./content/epubBook";
import { openingErrorOf } from "./content/openingErrors";
import { PageCounter } from "./pages/pageCounter";
import { attachViewEvents } from "./viewEvents";
import { handleReaderKeydown } from "./readerInput";
import type { ReaderOpenOptions, ReaderSession } from "./readerTypes";
import { mapPrefixedStyles } from "./content/prefixedCss";
import { lendRootAsBody, readStatedLanguage, settleViewport } from "./content/sectionDocuments";
import { weighSections } from "./pages/sectionWeights";
import { chooseRenderer, fixedSections, spreadsNone } from "./layout/sectionLayouts";
import { buildToc } from "./book/toc";
import { lackingSections } from "./bookTargets";
import { UNSHOWABLE_TYPE } from "./content/bookContent";
import { SectionParts } from "./layout/sectionParts";
import { KeptPlace } from "./layout/keptPlace";
import { LARGE_SECTION_MESSAGE, NO_LAYOUT_NOTICES, watchLargeSections, type LayoutNotices } from "./layout/largeSections";
import { followLink, showFirstPage, track } from "./bookMoves";
import { applyPreferences, makeRenderedBook, type RenderedBook } from "./renderedBook";
import { createReaderSession, readBookMetadata } from "./readerSession";
import type { BookView } from "foliate-js/view.js";

export class ReaderController {
  private view: BookView | null = null;
  /** What closing the open book undoes, in the order it was set up. */
  private cleanups: (() => void)[] = [];

  /** `layoutNotices`: how the host's web-process watch hears of a long layout. */
  constructor(private readonly layoutNotices: LayoutNotices = NO_LAYOUT_NOTICES) {}

  /** Loads the reader's code ahead of the first opening; never fails. */
  preload(): Promise<void> {
    return preloadBookModules();
  }

  async open(file: PickedFile, surface: HTMLElement, options: ReaderOpenOptions = {}): Promise<ReaderSession> {
    this.close();
    const [view, drawHighlight] = await Promise.all([loadBookView(), loadHighlightDrawer()]);
    const state = makeRenderedBook(view, drawHighlight, options, () => this.view === view);
    try {
      this.onClose(() => void state.search.endSearch(true));
      this.reportHistory(state);
      this.attachEvents(state);
      const showBusy = this.showView(state, surface);
      await this.openBook(state, file);
      this.layOut(state, showBusy);
      const painted = this.countPages(state);
      state.toc = buildToc(view.book.toc);
      this.followMotionPreference(state);
      this.listenToWheel(state);
      applyPreferences(state, state.preferences);
      const cover = this.startFirstPage(state, painted);
      return createReaderSession(
        state,
        { metadata: readBookMetadata(view.book, file.name), readCover: () => cover },
        { applyPreferences: (preferences) => applyPreferences(state, preferences), close: () => this.close() },
      );
    } catch (error) {
      this.close();
      throw error;
    }
  }

  close(): void {
    const cleanups = this.cleanups;
    this.cleanups = [];
    for (const cleanup of cleanups.reverse()) cleanup();
  }

  private onClose(cleanup: () => void): void {
    this.cleanups.push(cleanup);
  }

  /** Reports each change of the view's history, and at once that there is nothing to go back to yet. */
  private reportHistory(state: RenderedBook): void {
    const { view, options } = state;
    const onHistoryChange = () => {
      state.historyStarted = true;
      options.onNavigationHistoryChange?.(view.history.canGoBack);
    };
    view.history.addEventListener("index-change", onHistoryChange);
    this.onClose(() => view.history.removeEventListener("index-change", onHistoryChange));
    options.onNavigationHistoryChange?.(false);
  }

  /** The view's events: links that leave the book are never opened, its own links are followed here. */
  private attachEvents(state: RenderedBook): void {
    const { view } = state;
    paceSearchMarks(view, state.isOpen);
    view.classList.add("foliate-reader-view");
    view.addEventListener("external-link", (event) => event.preventDefault());
    // the view would follow a link inside the book itself, and say nothing when it goes nowhere
    view.addEventListener("link", (event) => {
      event.preventDefault();
      const href = (event as CustomEvent<{ href?: unknown } | null>).detail?.href;
      if (typeof href === "string") void followLink(state, href);
    });
    attachViewEvents(state, {
      isOpen: state.isOpen,
      followLink: (href) => followLink(state, href),
      onKeydown: (event) => this.handleKeydown(event, state, true),
    });
  }

  /**
   * Puts the view in the surface as the open book and listens to the window's keys; gives what
   * shows the busy state beside the book, only while a large section is laid out.
   */
  private showView(state: RenderedBook, surface: HTMLElement): (busy: boolean) => void {
    const { view } = state;
    const busyStatus = document.createElement("p");
    busyStatus.className = "reader-surface__busy";
    busyStatus.setAttribute("role", "status");
    busyStatus.textContent = LARGE_SECTION_MESSAGE;
    surface.replaceChildren(view);
    this.view = view;
    this.onClose(() => {
      busyStatus.remove();
      this.closeView(view);
    });
    const onKeydown = (event: KeyboardEvent) => this.handleKeydown(event, state);
    window.addEventListener("keydown", onKeydown);
    this.onClose(() => window.removeEventListener("keydown", onKeydown));
    return (busy) => (busy ? surface.append(busyStatus) : busyStatus.remove());
  }

  private closeView(view: BookView): void {
    this.view = null;
    try {
      view.close();
    } catch (error) {
      // The renderer has nothing to tear down when no section was displayed yet.
      console.warn(error);
    }
    view.book?.destroy?.();
    view.remove();
  }

  /** Reads the file into a book and opens it in the view, under the renderer its layouts call for. */
  private async openBook(state: RenderedBook, file: PickedFile): Promise<void> {
    const { view } = state;
    const book = await makeEpubBook(file);
    state.lacking = lackingSections(
      book.sections,
      ({ id }) => typeof id === "string" && book.resources?.getItemByHref?.(id)?.mediaType === UNSHOWABLE_TYPE,
    );
    chooseRenderer(view, book);
    await view.open(book).catch((error: unknown) => {
      throw openingErrorOf(error);
    });
  }

  /**
   * How the renderer lays the book out: one column of running text without spreads, large
   * sections shown busy and laid out in parts, the place kept, each section document prepared.
   */
  private layOut(state: RenderedBook, showBusy: (busy: boolean) => void): void {
    const { view } = state;
    const { renderer } = view;
    // no spreads: one column of running text at a time, as fixed pages show one page
    if (spreadsNone(view.book)) renderer.setAttribute("max-column-count", "1");
    this.onClose(watchLargeSections(view.book.sections, renderer, showBusy, this.layoutNotices, view.book.handedBytes));
    if (renderer.localName === "foliate-paginator") {
      const sizeOf = (index: number) => Number(view.book.sections[index]?.size) || 0;
      state.parts = new SectionParts(renderer, sizeOf);
    }
    state.place = new KeptPlace(renderer);
    this.watchSectionLoads(state);
  }

  /**
   * Sees each section document as the renderer loads it, before the view does and before it is
   * laid out: the capture phase at the view's root runs ahead of the view's own listener.
   */
  private watchSectionLoads(state: RenderedBook): void {
    const { renderer } = state.view;
    const fixed = fixedSections(state.view.book);
    renderer.getRootNode().addEventListener(
      "load",
      (event) => {
        const { doc, index } = (event as CustomEvent<{ doc?: unknown; index?: unknown } | null>).detail ?? {};
        // the document comes from the section's frame, another realm: no instanceof test holds
        if (event.target !== renderer || typeof doc !== "object" || doc === null || !("documentElement" in doc)) return;
        const sectionDoc = doc as Document;
        state.statedLanguage.set(sectionDoc, readStatedLanguage(sectionDoc));
        lendRootAsBody(sectionDoc);
        mapPrefixedStyles(sectionDoc);
        if (typeof index === "number" && fixed[index]) settleViewport(sectionDoc);
        if (typeof index === "number") state.parts?.prepare(sectionDoc, index);
      },
      { capture: true },
    );
  }

  /** Starts the page counter; gives what lets it weigh the sections, once the first page is painted. */
  private countPages(state: RenderedBook): () => void {
    const { view, options } = state;
    let painted = () => {};
    const afterFirstPaint = new Promise<void>((resolve) => (painted = resolve));
    const pageCounter = new PageCounter({
      renderer: view.renderer,
      // weighing reads every section's text from the zip: never while the first page loads,
      // and no longer once the book is closed
      sectionWeights: afterFirstPaint.then(() => weighSections(view.book, () => !state.isOpen())),
      getPreferences: () => state.preferences,
      report: (pagination) => options.onPaginationChange?.(pagination),
    });
    state.pageCounter = pageCounter;
    this.onClose(() => pageCounter.stop());
    return painted;
  }

  /** The renderer animates its turns unless reduced motion is asked for, and follows each change of that wish. */
  private followMotionPreference(state: RenderedBook): void {
    const { renderer } = state.view;
    const applyMotion = () => renderer.toggleAttribute("animated", !state.reducedMotion.matches);
    applyMotion();
    state.reducedMotion.addEventListener("change", applyMotion);
    this.onClose(() => state.reducedMotion.removeEventListener("change", applyMotion));
  }

  /** In the scrolled layout, the wheel scrolls by steps of the reader's, unless reduced motion is asked for. */
  private listenToWheel(state: RenderedBook): void {
    state.view.renderer.addEventListener(
      "wheel",
      (event) => state.wheel.handle(event, state.preferences.layout === "scrolled" && !state.reducedMotion.matches),
      { capture: true, passive: false },
    );
  }

  /**
   * Starts the first display without waiting for it; gives the cover, read from the zip only once
   * the first page is on screen (or could not be shown), and lets the page counter weigh then.
   */
  private startFirstPage(state: RenderedBook, painted: () => void): Promise<CoverImage | undefined> {
    const { view } = state;
    // what waits for the first page settles when the book is closed before it
    const closed = new Promise<void>((resolve) => this.onClose(() => resolve()));
    const shown = track(state, Promise.race([showFirstPage(state, state.options.initialLocation), closed]));
    state.firstPage = shown.then(() => {
      state.firstPageEnded = true;
    });
    const firstPaint = firstPagePainted(view, shown);
    void firstPaint.then(painted);
    return firstPaint.then(() => (state.isOpen() ? extractCover(view) : undefined));
  }

  private handleKeydown(event: KeyboardEvent, state: RenderedBook, insideBook = false): void {
    handleReaderKeydown(event, state.keys, () => state.options.onReaderInteraction?.(), { insideBook });
  }
}
