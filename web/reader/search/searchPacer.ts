// Keeps the page answering while a search runs on its one thread.
import { nextTask } from "../../shared/nextTask";

/** The longest stretch the search keeps the page's thread before it lets a frame be drawn. */
export const SEARCH_FRAME_INTERVAL_MS = 100;
/** The longest stretch of the search's own work between two tasks of the page. */
export const SEARCH_SLICE_MS = 60;

const nextFrame = () =>
  new Promise<void>((resolve) => {
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => resolve());
    else setTimeout(resolve, 16);
  });

/**
 * Lets the page answer and paint. The library's search reads section after section in one chain
 * of promises, which would keep the page's thread from the first section to the last: no frame,
 * no result on screen, no answer to the host's watch until it ends. `pause` gives the page a task
 * of its own, and a frame once SEARCH_FRAME_INTERVAL_MS have passed since the last one; `breathe`
 * pauses only once SEARCH_SLICE_MS of work have passed since the last pause.
 */
export class SearchPacer {
  private lastFrame = performance.now();
  private lastTask = performance.now();

  async pause(): Promise<void> {
    await nextTask();
    this.lastTask = performance.now();
    if (this.lastTask - this.lastFrame < SEARCH_FRAME_INTERVAL_MS) return;
    await nextFrame();
    this.lastFrame = this.lastTask = performance.now();
  }

  async breathe(): Promise<void> {
    if (performance.now() - this.lastTask >= SEARCH_SLICE_MS) await this.pause();
  }
}
