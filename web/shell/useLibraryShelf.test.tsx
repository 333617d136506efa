import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Book } from "../shared/types";
import { makeBook } from "../test-support/testBooks";
import { useLibraryShelf, type ShelfServices } from "./useLibraryShelf";

const withCover = (id: string) => makeBook({ id, coverPath: `library/covers/${id}.jpg` });

/** A library whose lists and covers answer only when the test says so; anything else fails. */
function slowLibrary() {
  const lists: Array<(books: Book[]) => void> = [];
  const covers = new Map<string, (url: string | null) => void>();
  const coverReads: string[] = [];
  const unexpected = () => Promise.reject(new Error("unexpected call"));
  const services: ShelfServices = {
    libraryService: {
      listBooks: () => new Promise((resolve) => lists.push(resolve)),
      createCoverUrl: (book) =>
        new Promise((resolve) => {
          coverReads.push(book.id);
          covers.set(book.id, resolve);
        }),
      setFavorite: unexpected,
      removeBook: unexpected,
    },
    dialogService: { confirmBookRemoval: unexpected },
  };
  let issued = 0;
  const answerCover = (id: string) => {
    const url = `blob:cover/${id}/${++issued}`;
    covers.get(id)?.(url);
    covers.delete(id);
    return url;
  };
  return { services, lists, covers, coverReads, answerCover };
}

const revoked: string[] = [];
const originalRevoke = URL.revokeObjectURL;
beforeEach(() => {
  revoked.length = 0;
  URL.revokeObjectURL = (url: string) => void revoked.push(url);
});
afterEach(() => {
  URL.revokeObjectURL = originalRevoke;
});

function renderShelf() {
  const library = slowLibrary();
  const view = renderHook(() => useLibraryShelf(library.services, () => undefined));
  const refresh = (options?: { rereadCovers?: boolean }) => {
    let done!: Promise<void>;
    act(() => void (done = view.result.current.refresh(options)));
    return done;
  };
  const answerList = async (index: number, books: Book[]) => {
    await act(async () => {
      library.lists[index](books);
      await Promise.resolve();
    });
  };
  return { ...library, view, refresh, answerList };
}

describe("library shelf refresh", () => {
  it("shows the list as soon as its rows are read, before any cover, and the covers as they arrive", async () => {
    const shelf = renderShelf();
    const done = shelf.refresh();
    await shelf.answerList(0, [withCover("a"), withCover("b")]);
    await done;
    expect(shelf.view.result.current.books.map((book) => book.id)).toEqual(["a", "b"]);
    expect(shelf.view.result.current.coverUrls.size).toBe(0);
    expect(shelf.coverReads).toEqual(["a", "b"]);

    const url = shelf.answerCover("b");
    await waitFor(() => expect(shelf.view.result.current.coverUrls.get("b")).toBe(url));
    expect(shelf.view.result.current.coverUrls.has("a")).toBe(false);
  });

  it("does not read a cover again when its stored path is unchanged, and revokes those of books that left", async () => {
    const shelf = renderShelf();
    void shelf.refresh();
    await shelf.answerList(0, [withCover("stays"), withCover("leaves")]);
    const stays = shelf.answerCover("stays");
    const leaves = shelf.answerCover("leaves");
    await waitFor(() => expect(shelf.view.result.current.coverUrls.size).toBe(2));

    void shelf.refresh();
    await shelf.answerList(1, [withCover("stays"), withCover("new")]);
    expect(shelf.coverReads).toEqual(["stays", "leaves", "new"]);
    expect(revoked).toEqual([leaves]);
    await waitFor(() => expect([...shelf.view.result.current.coverUrls]).toEqual([["stays", stays]]));
  });

  it("reads every cover again after a restore, revoking the old URLs", async () => {
    const shelf = renderShelf();
    void shelf.refresh();
    await shelf.answerList(0, [withCover("a")]);
    const old = shelf.answerCover("a");
    await waitFor(() => expect(shelf.view.result.current.coverUrls.size).toBe(1));
    void shelf.refresh({ rereadCovers: true });
    await shelf.answerList(1, [withCover("a")]);
    expect(revoked).toEqual([old]);
    expect(shelf.coverReads).toEqual(["a", "a"]);
  });

  it("lets an older refresh that finishes last change nothing", async () => {
    const shelf = renderShelf();
    const older = shelf.refresh();
    const newer = shelf.refresh();
    await shelf.answerList(1, [withCover("new")]);
    await newer;
    await shelf.answerList(0, [withCover("old"), withCover("older")]);
    await older;
    expect(shelf.view.result.current.books.map((book) => book.id)).toEqual(["new"]);
    expect(shelf.coverReads).toEqual(["new"]);
  });

  it("revokes every cover when the shell goes away, and one that arrives later", async () => {
    const shelf = renderShelf();
    void shelf.refresh();
    await shelf.answerList(0, [withCover("a"), withCover("b")]);
    const a = shelf.answerCover("a");
    await waitFor(() => expect(shelf.view.result.current.coverUrls.size).toBe(1));
    shelf.view.unmount();
    expect(revoked).toEqual([a]);
    const late = shelf.answerCover("b");
    await waitFor(() => expect(revoked).toEqual([a, late]));
  });
});
