// When the book's first page is on screen: work that can wait (the cover, the library's record)
// starts only then, so that it never competes with the first section's loading and painting.

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Settles once the first page of `view` has been painted: two animation frames after its first
 * `relocate` (the first frame draws it, the second begins once that one is done), or after
 * `shown` has settled when no page could be shown.
 */
export async function firstPagePainted(view: EventTarget, shown: Promise<unknown>): Promise<void> {
  let onRelocate = () => {};
  const relocated = new Promise<void>((resolve) => {
    onRelocate = () => resolve();
    view.addEventListener("relocate", onRelocate, { once: true });
  });
  await Promise.race([relocated, shown.then(() => undefined, () => undefined)]);
  view.removeEventListener("relocate", onRelocate);
  await nextFrame();
  await nextFrame();
}
