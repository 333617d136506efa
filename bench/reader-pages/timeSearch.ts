// What both bench pages time the same way for a search: the first result, the end, and the
// longest stretches in which the page ran no other task (a heartbeat of zero-delay timers) and
// drew no frame.

export interface SearchTiming {
  first: number | null;
  end: number;
  results: number;
  longestTask: number;
  longestFrameGap: number;
}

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
  try {
    await search((count) => {
      if (count > 0 && first === null) first = performance.now() - started;
      results += count;
    });
  } finally {
    running = false;
  }
  // the stretch since the last beat and frame counts too: the search may end with its longest
  const now = performance.now();
  longestTask = Math.max(longestTask, now - lastBeat);
  longestFrameGap = Math.max(longestFrameGap, now - lastFrame);
  return { first, end: now - started, results, longestTask, longestFrameGap };
}
