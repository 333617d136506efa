import { describe, expect, it } from "vitest";
import { paceSearchMarks } from "./searchMarks";

/** A view whose every annotation takes `cost` ms of the page's thread, and which records them in order. */
function busyView(cost: number) {
  const made: string[] = [];
  const view = {
    async addAnnotation(annotation: { value: string }, remove?: boolean) {
      const until = performance.now() + cost;
      while (performance.now() < until);
      made.push(`${remove ? "-" : "+"}${annotation.value}`);
      return annotation.value;
    },
  };
  return { view, made };
}

describe("paceSearchMarks", () => {
  it("makes a search's marks in order, letting the page in between them, and every other annotation at once", async () => {
    const { view, made } = busyView(4);
    let open = true;
    paceSearchMarks(view, () => open);
    const marks = Array.from({ length: 40 }, (_, n) => `foliate-search:epubcfi(/6/2!/4/${n})`);
    const done = marks.map((value) => view.addAnnotation({ value }));
    const removed = view.addAnnotation({ value: marks[0] }, true);
    // a task of the page, asked for once the marks were, runs before the last of them is made
    let madeWhenThePageRan = -1;
    setTimeout(() => (madeWhenThePageRan = made.length), 0);
    const highlight = view.addAnnotation({ value: "epubcfi(/6/4!/4/2)" });
    expect(made.at(-1)).toBe("+epubcfi(/6/4!/4/2)");
    expect(await Promise.all(done)).toEqual(marks);
    await removed;
    expect(await highlight).toBe("epubcfi(/6/4!/4/2)");
    expect(made.filter((mark) => mark.includes("search"))).toEqual([...marks.map((mark) => `+${mark}`), `-${marks[0]}`]);
    expect(madeWhenThePageRan).toBeGreaterThan(0);
    expect(madeWhenThePageRan).toBeLessThan(marks.length);

    // the book closed: the marks left are dropped
    open = false;
    const dropped = view.addAnnotation({ value: marks[1] });
    expect(await dropped).toBeUndefined();
    expect(made).toHaveLength(marks.length + 2);
  });
});
