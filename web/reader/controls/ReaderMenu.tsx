// The one way a reader header menu opens and closes: a trigger that toggles it, a panel shown only
// while open, closed by its "×", a press outside the menu, Escape, or any change of the shell's
// close signal (which the shell raises on every interaction inside the book, whose frames never
// send their events to this document).
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { getErrorMessage } from "../../shared/errorMessage";
import { useDismiss } from "../../shared/useDismiss";

export interface ReaderMenuState {
  open: boolean;
  /** The menu's root element: presses inside it do not count as outside. */
  rootRef: RefObject<HTMLDivElement | null>;
  toggle(): void;
  close(): void;
}

export function useReaderMenu(closeSignal: number): ReaderMenuState {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const seenSignal = useRef(closeSignal);

  useEffect(() => {
    if (seenSignal.current === closeSignal) return;
    seenSignal.current = closeSignal;
    setOpen(false);
  }, [closeSignal]);

  useDismiss(open, rootRef, setOpen);

  return {
    open,
    rootRef,
    toggle: () => setOpen((value) => !value),
    close: () => setOpen(false),
  };
}

export interface MenuActions {
  /** An action is under way: the menu disables what would start another. */
  busy: boolean;
  error: string | null;
  setError(error: string | null): void;
  /** Runs `action` unless one runs already; its rejection's message becomes the error. */
  run(action: () => Promise<unknown>, options?: { closeAfter?: boolean }): Promise<void>;
}

/**
 * A menu's actions, one at a time, with the error of the last one. No error outlives the open
 * panel, not even one of an action that fails after the panel closed.
 */
export function useMenuActions(menu: ReaderMenuState, defaultError: string): MenuActions {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);

  useEffect(() => {
    if (!menu.open) setError(null);
  }, [menu.open, error]);

  async function run(action: () => Promise<unknown>, { closeAfter = false } = {}) {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await action();
      if (closeAfter) menu.close();
    } catch (failure) {
      setError(getErrorMessage(failure, defaultError));
    } finally {
      running.current = false;
      setBusy(false);
    }
  }

  return { busy, error, setError, run };
}

/** The header button that opens and closes a menu; `label` is its accessible name. */
export function ReaderMenuTrigger({
  menu,
  className,
  label,
  children,
}: {
  menu: ReaderMenuState;
  className: string;
  label: string;
  children: ReactNode;
}) {
  return (
    <button type="button" className={className} aria-label={label} aria-expanded={menu.open} onClick={menu.toggle}>
      {children}
    </button>
  );
}

/**
 * Puts the focus into `target` in the animation frame after the panel opens (selecting its text
 * when asked); nothing happens when the panel closes before that frame.
 */
export function useFocusWhenOpen(
  open: boolean,
  target: RefObject<HTMLInputElement | null>,
  { select = false }: { select?: boolean } = {},
): void {
  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() => {
      const input = target.current;
      if (!input) return;
      input.focus();
      if (select) input.select();
    });
    return () => cancelAnimationFrame(frame);
  }, [open, target, select]);
}

export interface ReaderMenuPanelProps {
  /** The panel's class; its header takes this class followed by "__header". */
  className: string;
  label: string;
  title: string;
  subtitle: ReactNode;
  closeLabel: string;
  onClose: () => void;
  children?: ReactNode;
}

/** The popover surface of a reader menu: a labelled dialog with its title, subtitle and "×". */
export function ReaderMenuPanel({ className, label, title, subtitle, closeLabel, onClose, children }: ReaderMenuPanelProps) {
  return (
    <section className={`sheet ${className}`} role="dialog" aria-label={label}>
      <div className={`sheet__header ${className}__header`}>
        <div>
          <p>{title}</p>
          <span>{subtitle}</span>
        </div>
        <button type="button" className="sheet__close" aria-label={closeLabel} onClick={onClose}>
          ×
        </button>
      </div>
      {children}
    </section>
  );
}
