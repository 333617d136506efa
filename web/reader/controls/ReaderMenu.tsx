// The one way a reader header menu opens and closes: a trigger that toggles it, a panel shown only
// while open, closed by its "×", a press outside the menu, Escape, another menu's opening, or any
// change of the shell's close signal (which the shell raises on every interaction inside the book,
// whose frames never send their events to this document). The panel takes the focus as it opens
// and gives it back to the trigger when it closes holding it.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { getErrorMessage } from "../../shared/errorMessage";
import { focusIfAble, focusIsLost, panelFirstControl, usePanelFocus } from "../../shared/keyboardFocus";
import { useDismiss } from "../../shared/useDismiss";

export interface ReaderMenuState {
  open: boolean;
  /** The menu's root element: presses inside it do not count as outside. */
  rootRef: RefObject<HTMLDivElement | null>;
  triggerRef: RefObject<HTMLButtonElement | null>;
  toggle(): void;
  /**
   * Closes the panel. A panel that holds the focus gives it back to the trigger, unless
   * `returnFocus` is false: the choice leads into the book, which takes it.
   */
  close(options?: { returnFocus?: boolean }): void;
  /** The panel closes holding the focus. */
  panelClosing(): void;
}

export function useReaderMenu(closeSignal: number): ReaderMenuState {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const seenSignal = useRef(closeSignal);
  const returnFocus = useRef(true);

  useEffect(() => {
    if (seenSignal.current === closeSignal) return;
    seenSignal.current = closeSignal;
    setOpen(false);
  }, [closeSignal]);

  useDismiss(open, rootRef, setOpen);

  return {
    open,
    rootRef,
    triggerRef,
    toggle: () => {
      returnFocus.current = true;
      setOpen((value) => !value);
    },
    close: ({ returnFocus: giveBack = true } = {}) => {
      returnFocus.current = giveBack;
      setOpen(false);
    },
    panelClosing: () => {
      if (returnFocus.current) triggerRef.current?.focus();
      returnFocus.current = true;
    },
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
 * panel, not even one of an action that fails after the panel closed. The control that started an
 * action is disabled meanwhile, which drops its focus: the focus comes back to it when the action
 * has ended with the panel still open, or to the panel's first control when it is gone.
 */
export function useMenuActions(menu: ReaderMenuState, defaultError: string): MenuActions {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const started = useRef<HTMLElement | null>(null);

  useEffect(() => {
    if (!menu.open) setError(null);
  }, [menu.open, error]);

  useLayoutEffect(() => {
    if (busy) return;
    const element = started.current;
    started.current = null;
    const panel = menu.rootRef.current?.querySelector<HTMLElement>('[role="dialog"]');
    if (!element || !menu.open || !panel || !focusIsLost()) return;
    if (!focusIfAble(element)) focusIfAble(panelFirstControl(panel));
    // runs when an action ends, with the panel as that render left it
    // oxlint-disable-next-line react-hooks/exhaustive-deps
  }, [busy]);

  async function run(action: () => Promise<unknown>, { closeAfter = false } = {}) {
    if (running.current) return;
    running.current = true;
    const active = document.activeElement;
    started.current = active instanceof HTMLElement && menu.rootRef.current?.contains(active) ? active : null;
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
    <button
      ref={menu.triggerRef}
      type="button"
      className={className}
      aria-label={label}
      aria-expanded={menu.open}
      onClick={menu.toggle}
    >
      {children}
    </button>
  );
}

export interface ReaderMenuPanelProps {
  menu: ReaderMenuState;
  /** The panel's class; its header takes this class followed by "__header". */
  className: string;
  label: string;
  title: string;
  subtitle: ReactNode;
  closeLabel: string;
  /** Takes the focus as the panel opens, when it is there; else the panel's first control does. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** The field that takes the focus has its text selected. */
  selectOnOpen?: boolean;
  children?: ReactNode;
}

/** The popover surface of a reader menu: a labelled dialog with its title, subtitle and "×". */
export function ReaderMenuPanel({
  menu,
  className,
  label,
  title,
  subtitle,
  closeLabel,
  initialFocus,
  selectOnOpen = false,
  children,
}: ReaderMenuPanelProps) {
  const panel = useRef<HTMLElement>(null);
  usePanelFocus(panel, { initial: initialFocus, select: selectOnOpen, onCloseHoldingFocus: menu.panelClosing });
  return (
    <section ref={panel} className={`sheet ${className}`} role="dialog" aria-label={label}>
      <div className={`sheet__header ${className}__header`}>
        <div>
          <p>{title}</p>
          <span>{subtitle}</span>
        </div>
        <button type="button" className="sheet__close" aria-label={closeLabel} onClick={() => menu.close()}>
          ×
        </button>
      </div>
      {children}
    </section>
  );
}
