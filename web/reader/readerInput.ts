// Keyboard page turns and the stepped wheel scrolling of the scrolled layout.

const EDITABLE_TAGS = new Set(["a", "button", "input", "textarea", "select"]);
const TEXT_ENTRY_TAGS = new Set(["input", "textarea", "select"]);
const LINE_PIXELS = 32;
export const MIN_WHEEL_STEP = 96;
const WHEEL_THRESHOLD = 40;
const WHEEL_CAP_SHARE = 0.55;

export function isEditableTarget(target: EventTarget | null): boolean {
  if (target === null || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  return element.isContentEditable === true || EDITABLE_TAGS.has(element.tagName.toLowerCase());
}

/**
 * What keeps the arrow keys in the book's own documents: only what takes typed text. A link or a
 * button there does nothing with them (the book runs no script), and a keyboard user who moved
 * the focus onto a link still turns the pages.
 */
export function isTextEntryTarget(target: EventTarget | null): boolean {
  if (target === null || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  return element.isContentEditable === true || TEXT_ENTRY_TAGS.has(element.tagName.toLowerCase());
}

export interface KeyboardTarget {
  goLeft(): unknown;
  goRight(): unknown;
  prev(): unknown;
  next(): unknown;
}

const KEY_MOVES: Record<string, keyof KeyboardTarget> = {
  ArrowLeft: "goLeft",
  ArrowRight: "goRight",
  ArrowUp: "prev",
  ArrowDown: "next",
};

/** `insideBook`: the key was pressed in one of the book's documents, not in the page's own. */
export function handleReaderKeydown(
  event: KeyboardEvent,
  view: KeyboardTarget,
  onInteraction: () => void,
  { insideBook = false }: { insideBook?: boolean } = {},
): void {
  if (event.key === "Escape") {
    onInteraction();
    return;
  }
  if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  if (insideBook ? isTextEntryTarget(event.target) : isEditableTarget(event.target)) return;
  const move = KEY_MOVES[event.key];
  if (!move) return;
  event.preventDefault();
  onInteraction();
  void Promise.resolve(view[move]()).catch((error: unknown) => console.error(error));
}

/** The wheel delta in pixels, the larger axis winning. */
export function wheelDeltaPixels(
  event: Pick<WheelEvent, "deltaX" | "deltaY" | "deltaMode">,
  pageHeight: number,
): number {
  const delta = Math.abs(event.deltaY) >= Math.abs(event.deltaX) ? event.deltaY : event.deltaX;
  if (event.deltaMode === 1) return delta * LINE_PIXELS;
  if (event.deltaMode === 2) return delta * pageHeight;
  return delta;
}

export interface WheelScrollTarget {
  isActive(): boolean;
  clientHeight(): number;
  next(distance: number): Promise<unknown>;
  prev(distance: number): Promise<unknown>;
}

/** Turns bursts of wheel events into one bounded scroll step at a time. */
export class WheelStepper {
  private accumulated = 0;
  private pumping = false;

  constructor(private readonly target: WheelScrollTarget) {}

  reset(): void {
    this.accumulated = 0;
  }

  /** Whether the event was taken (its default action is then prevented). */
  handle(event: WheelEvent, enabled: boolean): boolean {
    if (!enabled || event.ctrlKey) return false;
    const delta = wheelDeltaPixels(event, this.target.clientHeight());
    if (Math.abs(delta) < WHEEL_THRESHOLD) return false;
    event.preventDefault();
    this.accumulated += delta;
    void this.pump();
    return true;
  }

  async pump(): Promise<void> {
    if (this.pumping) return;
    this.pumping = true;
    try {
      while (this.target.isActive() && Math.abs(this.accumulated) >= 1) {
        const amount = this.accumulated;
        this.accumulated = 0;
        const cap = Math.max(MIN_WHEEL_STEP, WHEEL_CAP_SHARE * this.target.clientHeight());
        const step = Math.min(cap, Math.max(MIN_WHEEL_STEP, Math.abs(amount)));
        await (amount > 0 ? this.target.next(step) : this.target.prev(step));
      }
    } catch (error) {
      console.error(error);
    } finally {
      this.pumping = false;
    }
  }
}
