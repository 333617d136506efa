// What both bench pages time the same way: a jump in the open book, to the frame that shows it.
export const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** From a `goTo` of `target` in the open book to the frame that shows where it leads. */
export async function timeGoTo(surface: HTMLElement, target: string): Promise<number> {
  const view = surface.querySelector("foliate-view") as (HTMLElement & {
      goTo(target: string): Promise<unknown>;
      resolveNavigation(target: string): { index: number };
      renderer: EventTarget;
    }) | null;
  if (!view) throw new Error("no book is open");
  const { index } = view.resolveNavigation(target);
  const renderer = view.renderer as EventTarget & { getContents(): { index?: number }[] };
  // the renderer takes no jump while a turn ends (100 ms): such a jump is made again
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const started = performance.now();
    const shown = new Promise<number>((resolve) =>
      renderer.addEventListener("relocate", function relocated(event) {
        if ((event as CustomEvent<{ index?: number }>).detail?.index !== index) return;
        renderer.removeEventListener("relocate", relocated);
        void nextFrame().then(nextFrame).then(() => resolve(performance.now() - started));
      }),
    );
    await view.goTo(target);
    if (renderer.getContents()[0]?.index === index) return shown;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`the view never went to ${target}`);
}
