// Closes an open popup on a press outside its root element, on Escape, and when another popup
// opens (one is open at a time, however it was opened: a press on another trigger, or Enter on it
// from the keyboard). Presses and keys are caught in the capture phase, so that one that
// something inside the page stops still closes it.
import { useEffect, type RefObject } from "react";

const POPUP_OPENED = "lumenpage:popup-opened";

export function useDismiss(
  open: boolean,
  root: RefObject<HTMLElement | null>,
  setOpen: (open: boolean) => void,
): void {
  useEffect(() => {
    if (!open) return;
    const closeOnOutsidePress = (event: PointerEvent) => {
      const element = root.current;
      if (element && event.target instanceof Node && !element.contains(event.target)) setOpen(false);
    };
    const closeOnEscape = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    const closeOnOtherOpening = (event: Event) => {
      if ((event as CustomEvent<unknown>).detail !== root.current) setOpen(false);
    };
    document.dispatchEvent(new CustomEvent(POPUP_OPENED, { detail: root.current }));
    document.addEventListener("pointerdown", closeOnOutsidePress, true);
    document.addEventListener("keydown", closeOnEscape, true);
    document.addEventListener(POPUP_OPENED, closeOnOtherOpening);
    return () => {
      document.removeEventListener("pointerdown", closeOnOutsidePress, true);
      document.removeEventListener("keydown", closeOnEscape, true);
      document.removeEventListener(POPUP_OPENED, closeOnOtherOpening);
    };
  }, [open, root, setOpen]);
}
