// Where the keyboard focus goes when the control that holds it is disabled, removed or closed.
// WebKit moves the focus of a control that becomes disabled, or leaves the page, to the page's
// body: a keyboard user would start again from the top, and a screen reader says nothing.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

const isDisabled = (element: Element): boolean => (element as HTMLButtonElement).disabled === true;

/** Whether the focus is nowhere the user can go on from: the body, nothing, or a disabled control. */
export function focusIsLost(doc: Document = document): boolean {
  const active = doc.activeElement;
  return active === null || active === doc.body || isDisabled(active);
}

/** The first control in `container` that takes the focus, leaving out those inside `skip`. */
export function firstControl(container: ParentNode, skip?: Element | null): HTMLElement | null {
  for (const element of container.querySelectorAll<HTMLElement>(FOCUSABLE)) {
    if (skip?.contains(element) || isDisabled(element) || element.closest("[inert]")) continue;
    return element;
  }
  return null;
}

/** A popover panel's first control after its header, else its "×". */
export function panelFirstControl(panel: HTMLElement): HTMLElement | null {
  return firstControl(panel, panel.querySelector(":scope > .sheet__header")) ?? firstControl(panel);
}

/** Focuses `element` when it can take the focus; whether it did. */
export function focusIfAble(element: HTMLElement | null | undefined, options?: { select?: boolean }): boolean {
  if (!element?.isConnected || isDisabled(element)) return false;
  element.focus();
  if (options?.select && element instanceof HTMLInputElement) element.select();
  return element.ownerDocument.activeElement === element;
}

/**
 * Keeps the focus in `container` across a time its controls are unavailable: the control that held
 * the focus when they became so takes it back once they are available again, unless the user has
 * put the focus somewhere else meanwhile.
 */
export function useFocusKept(container: RefObject<HTMLElement | null>, unavailable: boolean): void {
  const held = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const root = container.current;
    if (unavailable) {
      const active = document.activeElement;
      if (root && active instanceof HTMLElement && root.contains(active)) held.current = active;
      return;
    }
    const element = held.current;
    held.current = null;
    if (element && focusIsLost()) focusIfAble(element);
  }, [container, unavailable]);
}

export interface PanelFocusOptions {
  /** The control that takes the focus as the panel opens (its current entry); else its first control. */
  initial?: RefObject<HTMLElement | null>;
  /** Selects the text of the field that takes the focus. */
  select?: boolean;
  /** The panel closes while it holds the focus: where the focus goes (back to its trigger). */
  onCloseHoldingFocus(): void;
}

/**
 * For a popover panel, used by the component that renders only while it is open: in the animation
 * frame after it opens, the focus goes to its current entry or its first control after its header
 * (nothing happens when it closes before that frame); and a panel that closes holding the focus
 * hands it on before it leaves the page, so that it never falls to the body.
 */
export function usePanelFocus(panel: RefObject<HTMLElement | null>, options: PanelFocusOptions): void {
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const element = panel.current;
      if (!element) return;
      const { initial, select } = latest.current;
      if (!focusIfAble(initial?.current, { select })) focusIfAble(panelFirstControl(element), { select });
    });
    return () => cancelAnimationFrame(frame);
  }, [panel]);

  useFocusHandedOn(panel, () => latest.current.onCloseHoldingFocus());
}

/**
 * For a component that leaves the page while it may hold the focus (a panel, a popover, a
 * notice): when it goes holding it, `handOn` puts the focus somewhere else first, so that it
 * never falls to the body.
 */
export function useFocusHandedOn(container: RefObject<HTMLElement | null>, handOn: () => void): void {
  const latest = useRef(handOn);
  latest.current = handOn;
  // A layout effect's cleanup runs before React takes the component's elements off the page.
  useLayoutEffect(() => {
    const element = container.current;
    return () => {
      if (element?.contains(element.ownerDocument.activeElement)) latest.current();
    };
  }, [container]);
}
