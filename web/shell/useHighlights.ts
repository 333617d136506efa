// The shell's side of the open book's highlights: loading them with the book, creating one from a
// selection, changing and removing at once on screen with a step back when storing fails, the
// popover's target and the failure toast, which also carries the reader's notices. One highlight
// change runs at a time across the shell. The highlights are kept once (`AnnotationStore`): the
// list, the popover's record and what the reader draws are all read from it.
import { useRef, useState, useSyncExternalStore } from "react";
import { applyAnnotationChanges, requireAnnotationCfi } from "../reader";
import type { AnnotationChanges, AnnotationService, PageRect, ReaderAnnotation, ReaderSession, TextSelectionInfo } from "../reader";
import { composeBanner } from "../shared/errorMessage";
import type { Annotation, BookId } from "../shared/types";
import { toReaderAnnotation } from "./readerRecords";
import { requireSession } from "./OpenBook";
import { AnnotationStore } from "./AnnotationStore";

const OTHER_BOOK_MESSAGE = "Esta marcação pertence a outro livro.";

export interface AnnotationPopoverTarget {
  annotation: Annotation;
  anchor: PageRect;
}

export interface HighlightsContext {
  session(): ReaderSession | null;
  /** The open book's key: a library book's id, or "preview:" and the file name; null when none. */
  openBookKey(): string | null;
}

export interface Highlights {
  annotations: Annotation[];
  popover: AnnotationPopoverTarget | null;
  busy: boolean;
  toast: string | null;
  /** Reads a library book's highlights for its opening and keeps them. */
  load(bookId: BookId): Promise<void>;
  /** What the reader draws, by CFI: the shell's one copy, read as it changes. */
  readerAnnotations: ReadonlyMap<string, ReaderAnnotation>;
  /** Forgets the open book's highlights, the popover and the toast. */
  reset(): void;
  closePopover(): void;
  closeToast(): void;
  /** Shows a notice of the reader's (a link or a jump that went nowhere) in the toast. */
  notify(message: string): void;
  handleTextSelection(selection: TextSelectionInfo): Promise<void>;
  handleAnnotationActivate(activation: { cfi: string; rect: PageRect }): void;
  handleUpdateAnnotation(annotation: Annotation, changes: AnnotationChanges): Promise<void>;
  handleDeleteAnnotation(annotation: Annotation): Promise<void>;
  handleNavigateAnnotation(annotation: Annotation): Promise<void>;
}

export function useHighlights(
  annotationService: Pick<AnnotationService, "list" | "create" | "update" | "delete">,
  context: HighlightsContext,
): Highlights {
  const [store] = useState(() => new AnnotationStore());
  const annotations = useSyncExternalStore(store.subscribe, store.list);
  /** The highlight the popover edits (its record is the store's) and the passage it stands by. */
  const [popoverTarget, setPopoverTarget] = useState<{ cfi: string; anchor: PageRect } | null>(null);
  const [busy, setBusy] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const mutationRunning = useRef(false);

  const popoverAnnotation = popoverTarget ? store.get(popoverTarget.cfi) : undefined;
  const popover = popoverTarget && popoverAnnotation ? { annotation: popoverAnnotation, anchor: popoverTarget.anchor } : null;
  const openPopover = (annotation: Annotation, anchor: PageRect) => setPopoverTarget({ cfi: annotation.cfi, anchor });

  /** Shows a record on the page and in the list: the store and the reader's drawing. */
  function show(annotation: Annotation) {
    store.put(annotation);
    context.session()?.upsertAnnotation(toReaderAnnotation(annotation));
  }

  // A change stored after its book was closed or replaced must not reach the book now open.
  const stillOpen = (annotation: Annotation) => context.openBookKey() === annotation.bookId;

  /** Runs one highlight change; a change asked for while another runs is ignored. */
  async function mutate(change: () => Promise<void>, failure: (error: unknown) => void) {
    if (mutationRunning.current) return;
    mutationRunning.current = true;
    setBusy(true);
    setToast(null);
    try {
      await change();
    } catch (error) {
      failure(error);
    } finally {
      mutationRunning.current = false;
      setBusy(false);
    }
  }

  function reset() {
    store.clear();
    setPopoverTarget(null);
    setToast(null);
  }

  async function load(bookId: BookId) {
    store.replace(await annotationService.list(bookId));
  }

  async function handleTextSelection(selection: TextSelectionInfo) {
    const key = context.openBookKey();
    if (key === null || mutationRunning.current) return;
    const existing = store.get(selection.cfi);
    if (existing) {
      context.session()?.deselect();
      openPopover(existing, selection.rect);
      return;
    }
    await mutate(
      async () => {
        // A passage too long to name could be stored, but never backed up nor gone to again.
        requireAnnotationCfi(selection.cfi);
        const created = await annotationService.create(key, selection);
        if (context.openBookKey() !== key) return;
        show(created);
        context.session()?.deselect();
        openPopover(created, selection.rect);
      },
      (error) => setToast(composeBanner("Não foi possível salvar a marcação.", error)),
    );
  }

  function handleAnnotationActivate({ cfi, rect }: { cfi: string; rect: PageRect }) {
    const annotation = store.get(cfi);
    if (annotation) openPopover(annotation, rect);
  }

  async function handleUpdateAnnotation(annotation: Annotation, changes: AnnotationChanges) {
    await mutate(
      async () => {
        show(applyAnnotationChanges(annotation, changes));
        const stored = await annotationService.update(annotation, changes);
        if (stillOpen(annotation)) store.put(stored);
      },
      (error) => {
        if (stillOpen(annotation)) show(annotation);
        setToast(composeBanner("Não foi possível atualizar a marcação.", error));
      },
    );
  }

  async function handleDeleteAnnotation(annotation: Annotation) {
    await mutate(
      async () => {
        store.remove(annotation.cfi);
        context.session()?.deleteAnnotation(toReaderAnnotation(annotation));
        setPopoverTarget(null);
        await annotationService.delete(annotation);
      },
      (error) => {
        if (stillOpen(annotation)) show(annotation);
        setToast(composeBanner("Não foi possível remover a marcação.", error));
      },
    );
  }

  async function handleNavigateAnnotation(annotation: Annotation) {
    if (!stillOpen(annotation)) throw new Error(OTHER_BOOK_MESSAGE);
    const session = requireSession(context.session);
    setPopoverTarget(null);
    await session.goToAnnotation(annotation.cfi);
    // the menu closes on the jump: the focus goes where the user now reads
    session.focus();
  }

  return {
    annotations,
    popover,
    busy,
    toast,
    load,
    readerAnnotations: store.byCfi,
    reset,
    closePopover: () => setPopoverTarget(null),
    closeToast: () => setToast(null),
    notify: (message: string) => setToast(message),
    handleTextSelection,
    handleAnnotationActivate,
    handleUpdateAnnotation,
    handleDeleteAnnotation,
    handleNavigateAnnotation,
  };
}
