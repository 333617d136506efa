import { describe, expect, it, vi } from "vitest";
import { handleReaderKeydown, isEditableTarget, WheelStepper, wheelDeltaPixels } from "./readerInput";

function keyTarget() {
  const moves: string[] = [];
  const record = (name: string) => () => {
    moves.push(name);
    return Promise.resolve();
  };
  return { moves, view: { goLeft: record("goLeft"), goRight: record("goRight"), prev: record("prev"), next: record("next") } };
}

function press(key: string, init: KeyboardEventInit = {}, target: Element = document.body) {
  const event = new KeyboardEvent("keydown", { key, cancelable: true, bubbles: true, ...init });
  Object.defineProperty(event, "target", { value: target });
  return event;
}

describe("handleReaderKeydown", () => {
  it.each([
    ["ArrowLeft", "goLeft"],
    ["ArrowRight", "goRight"],
    ["ArrowUp", "prev"],
    ["ArrowDown", "next"],
  ])("%s turns with %s, prevents the default and reports the interaction", (key, move) => {
    const { moves, view } = keyTarget();
    const onInteraction = vi.fn();
    const event = press(key);
    handleReaderKeydown(event, view, onInteraction);
    expect(moves).toEqual([move]);
    expect(event.defaultPrevented).toBe(true);
    expect(onInteraction).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Shift held", press("ArrowRight", { shiftKey: true })],
    ["Ctrl held", press("ArrowRight", { ctrlKey: true })],
    ["Alt held", press("ArrowLeft", { altKey: true })],
    ["Meta held", press("ArrowLeft", { metaKey: true })],
    ["typed in a text field", press("ArrowDown", {}, document.createElement("input"))],
    ["on a button", press("ArrowDown", {}, document.createElement("button"))],
    ["another key", press("PageDown")],
  ])("does nothing with %s", (_name, event) => {
    const { moves, view } = keyTarget();
    const onInteraction = vi.fn();
    handleReaderKeydown(event, view, onInteraction);
    expect(moves).toEqual([]);
    expect(onInteraction).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });

  // in the book's own documents only what takes typed text keeps the keys; the page's links and
  // buttons keep them too
  const element = (tag: string) => document.createElement(tag);
  it.each([
    ["a link", element("a"), true, false],
    ["a button", element("button"), true, false],
    ["a paragraph", element("p"), true, true],
    ["a text field", element("input"), false, false],
    ["a text area", element("textarea"), false, false],
    ["a list box", element("select"), false, false],
  ])("ArrowRight on %s turns inside the book: %s; in the page: %s", (_name, target, insideBook, inPage) => {
    for (const [where, expected] of [[true, insideBook], [false, inPage]] as const) {
      const { moves, view } = keyTarget();
      handleReaderKeydown(press("ArrowRight", {}, target), view, vi.fn(), { insideBook: where });
      expect(moves).toEqual(expected ? ["goRight"] : []);
    }
  });

  it("ignores a key whose default was already prevented", () => {
    const { moves, view } = keyTarget();
    const event = press("ArrowRight");
    event.preventDefault();
    handleReaderKeydown(event, view, vi.fn());
    expect(moves).toEqual([]);
  });

  it("reports Escape even in a text field, without preventing it", () => {
    const { moves, view } = keyTarget();
    const onInteraction = vi.fn();
    const event = press("Escape", {}, document.createElement("textarea"));
    handleReaderKeydown(event, view, onInteraction);
    expect(onInteraction).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(false);
    expect(moves).toEqual([]);
  });
});

describe("isEditableTarget", () => {
  it("knows editable elements and content-editable ones", () => {
    const editable = document.createElement("div");
    Object.defineProperty(editable, "isContentEditable", { value: true });
    expect(isEditableTarget(editable)).toBe(true);
    expect(isEditableTarget(document.createElement("select"))).toBe(true);
    expect(isEditableTarget(document.createElement("a"))).toBe(true);
    expect(isEditableTarget(document.createElement("p"))).toBe(false);
    expect(isEditableTarget(null)).toBe(false);
  });
});

describe("wheelDeltaPixels", () => {
  it.each([
    ["pixels", { deltaX: 0, deltaY: 120, deltaMode: 0 }, 120],
    ["lines count 32 pixels", { deltaX: 0, deltaY: -3, deltaMode: 1 }, -96],
    ["pages count the renderer height", { deltaX: 0, deltaY: 1, deltaMode: 2 }, 800],
    ["the larger horizontal delta", { deltaX: -50, deltaY: 10, deltaMode: 0 }, -50],
  ])("%s", (_name, event, expected) => {
    expect(wheelDeltaPixels(event, 800)).toBe(expected);
  });
});

describe("WheelStepper", () => {
  function stepper(clientHeight = 1000) {
    const steps: number[] = [];
    let finishStep: () => void = () => undefined;
    const target = {
      isActive: () => true,
      clientHeight: () => clientHeight,
      next: (distance: number) => {
        steps.push(distance);
        return new Promise<void>((resolve) => (finishStep = resolve));
      },
      prev: (distance: number) => {
        steps.push(-distance);
        return new Promise<void>((resolve) => (finishStep = resolve));
      },
    };
    return { steps, wheel: new WheelStepper(target), finish: () => finishStep() };
  }
  const wheelEvent = (deltaY: number, init: WheelEventInit = {}) =>
    new WheelEvent("wheel", { deltaY, deltaMode: 1, cancelable: true, ...init });

  it("leaves a one-line notch to the native scrolling and steps 96 pixels for three lines", () => {
    const { steps, wheel } = stepper();
    const small = wheelEvent(1);
    expect(wheel.handle(small, true)).toBe(false);
    expect(small.defaultPrevented).toBe(false);
    const notch = wheelEvent(3);
    expect(wheel.handle(notch, true)).toBe(true);
    expect(notch.defaultPrevented).toBe(true);
    expect(steps).toEqual([96]);
  });

  it("caps a step at 0.55 of the height, drops the rest and sums what arrives meanwhile", async () => {
    const { steps, wheel, finish } = stepper(1000);
    wheel.handle(wheelEvent(2000, { deltaMode: 0 }), true);
    wheel.handle(wheelEvent(-2, { deltaMode: 1 }), true);
    wheel.handle(wheelEvent(-2, { deltaMode: 1 }), true);
    wheel.handle(wheelEvent(-2, { deltaMode: 1 }), true);
    expect(steps).toEqual([550]);
    finish();
    await vi.waitFor(() => expect(steps).toEqual([550, -192]));
    finish();
  });

  it("is left to the native scrolling when not enabled or with Ctrl held", () => {
    const { steps, wheel } = stepper();
    expect(wheel.handle(wheelEvent(10), false)).toBe(false);
    expect(wheel.handle(wheelEvent(10, { ctrlKey: true }), true)).toBe(false);
    expect(steps).toEqual([]);
  });
});
