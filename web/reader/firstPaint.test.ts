import { afterEach, describe, expect, it, vi } from "vitest";
import { firstPagePainted } from "./firstPaint";

/** Animation frames that run only when the test says so. */
function heldFrames() {
  const queued: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => queued.push(callback));
  return {
    get waiting() {
      return queued.length;
    },
    run: async () => {
      queued.splice(0).forEach((callback) => callback(0));
      await Promise.resolve();
      await Promise.resolve();
    },
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => vi.unstubAllGlobals());

describe("firstPagePainted", () => {
  it.each([
    ["the first relocate", (view: EventTarget) => void view.dispatchEvent(new Event("relocate"))],
    ["a first display that failed", (_view: EventTarget, fail: (error: Error) => void) => fail(new Error("nada exibido"))],
  ])("settles two frames after %s, not before", async (_name, show) => {
    const frames = heldFrames();
    const view = new EventTarget();
    let fail: (error: Error) => void = () => {};
    const shown = new Promise<void>((_resolve, reject) => (fail = reject));
    let painted = false;
    void firstPagePainted(view, shown).then(() => (painted = true));
    await flush();
    expect(frames.waiting).toBe(0);

    show(view, fail);
    await flush();
    await frames.run();
    expect(painted).toBe(false);
    await frames.run();
    await flush();
    expect(painted).toBe(true);
  });
});
