// Runs inside the program's page (bench/library_scale.cpp injects it at document start) and
// posts what it sees: "shown" when the library is painted (its first card, or the empty shelf),
// "covers" when every card in view shows its cover, then the search keystrokes' costs, then "quit".
(() => {
  const post = (message) => window.webkit.messageHandlers.probe.postMessage(String(message));
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function until(condition) {
    while (!condition()) await frame();
  }
  const cardsInView = () =>
    [...document.querySelectorAll(".library-cover-card")].filter((card) => {
      const box = card.getBoundingClientRect();
      return box.width > 0 && box.bottom > 0 && box.top < innerHeight && box.right > 0 && box.left < innerWidth;
    });
  const showsCover = (card) => {
    const img = card.querySelector(".library-cover-card__open img");
    return !!img && img.complete && img.naturalWidth > 0;
  };
  const setSearch = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };

  /** One keystroke: the event's own work (render and layout), and the time until the grid settles. */
  async function keystroke(input, text) {
    const grid = document.querySelector(".library-collection");
    let changed = 0;
    // which cards the grid holds, and the count; not the covers that keep arriving inside cards
    const observer = new MutationObserver((mutations) => {
      for (const mutation of mutations) {
        const target = mutation.target.nodeType === Node.TEXT_NODE ? mutation.target.parentElement : mutation.target;
        if (!target?.closest(".library-cover-card")) changed = performance.now();
      }
    });
    observer.observe(grid, { childList: true, subtree: true, characterData: true });
    const start = performance.now();
    setSearch(input, text);
    void document.body.offsetHeight; // style and layout of what the keystroke changed
    const handled = performance.now() - start;
    let quiet = 0;
    let last = changed;
    while (quiet < 2) {
      await frame();
      if (changed === last) quiet += 1;
      else {
        quiet = 0;
        last = changed;
      }
    }
    observer.disconnect();
    return { handled, settled: Math.max(changed, start) - start };
  }

  async function run() {
    if (window.__probeTrace) {
      await until(() => document.querySelector(".library-panel"));
      post(`trace panel ${performance.now().toFixed(0)}`);
      await until(() => document.querySelector(".library-toolbar, .library-empty"));
      post(`trace toolbar ${performance.now().toFixed(0)}`);
    }
    await until(() => document.querySelector(".library-cover-card, .library-empty"));
    await frame();
    post(`shown ${performance.now().toFixed(0)}`);
    if (!document.querySelector(".library-cover-card")) {
      post("covers");
      post("memory");
      await sleep(1500);
      post("quit");
      return;
    }
    await until(() => {
      const cards = cardsInView();
      return cards.length > 0 && cards.every(showsCover);
    });
    await frame();
    post(`covers ${cardsInView().length}`);
    await sleep(3000); // the rest of the grid and the covers beyond the view
    post("memory");
    await sleep(1500);
    const input = document.querySelector('.library-search input[type="search"]');
    const typed = ["m", "ma", "mar", "ma", "m", ""];
    const handled = [];
    const settled = [];
    for (const text of typed) {
      const cost = await keystroke(input, text);
      handled.push(cost.handled);
      settled.push(cost.settled);
      await sleep(200);
    }
    post(`keystroke ${JSON.stringify({ handled, settled, typed })}`);
    post("quit");
  }
  addEventListener("DOMContentLoaded", () => run().catch((error) => post(`error ${error}`)));
})();
