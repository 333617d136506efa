// What both bench pages time the same way for a search: the first result, the end, and the
// longest stretches in which the page ran no other task (a heartbeat of zero-delay timers) and
// drew no frame, from the start to a second after the end, while the marks on the page may still
// be drawn.

export interface SearchTiming {
  first: number | null;
  end: number;
  results: number;
  longestTask: number;
  longestFrameGap: number;
}

/** How long after the end the heartbeat and the frames are still timed. */
export const AFTER_SEARCH_MS = 1000;

/** Runs `search` (it calls `found` with each result's count) and times it. */
export async function timeSearch(search: (found: (count: number) => void) => Promise<void>): Promise<SearchTiming> {
  let running = true;
  let lastBeat = performance.now();
  let longestTask = 0;
  const beat = () => {
    const now = performance.now();
    longestTask = Math.max(longestTask, now - lastBeat);
    lastBeat = now;
    if (running) setTimeout(beat, 0);
  };
  let lastFrame = performance.now();
  let longestFrameGap = 0;
  const frame = (now: number) => {
    longestFrameGap = Math.max(longestFrameGap, now - lastFrame);
    lastFrame = now;
    if (running) requestAnimationFrame(frame);
  };
  setTimeout(beat, 0);
  requestAnimationFrame(frame);
  const started = performance.now();
  let first: number | null = null;
  let results = 0;
  let end = 0;
  try {
    await search((count) => {
      if (count > 0 && first === null) first = performance.now() - started;
      results += count;
    });
    end = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, AFTER_SEARCH_MS));
  } finally {
    running = false;
  }
  // the stretch since the last beat and frame counts too
  const now = performance.now();
  longestTask = Math.max(longestTask, now - lastBeat);
  longestFrameGap = Math.max(longestFrameGap, now - lastFrame);
  return { first, end, results, longestTask, longestFrameGap };
}
