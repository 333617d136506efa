// The "Sumário" menu: the book's contents as nested lists, the entry of the current position
// marked and kept in view, and a jump to a chosen entry.
import { useEffect, useRef, type RefObject } from "react";
import { flushSync } from "react-dom";
import type { TocItem } from "../readerTypes";
import { ListIcon } from "../../shared/icons";
import { ReaderMenuPanel, ReaderMenuTrigger, useReaderMenu } from "./ReaderMenu";

export interface TableOfContentsMenuProps {
  activeItemId: string | null;
  closeSignal: number;
  items: TocItem[];
  onNavigate: (itemId: string) => void;
}

export function countTocItems(items: readonly TocItem[]): number {
  return items.reduce((sum, item) => sum + 1 + countTocItems(item.children), 0);
}

interface TocListProps {
  activeItemId: string | null;
  activeItemRef: RefObject<HTMLButtonElement | null>;
  items: TocItem[];
  onNavigate: (itemId: string) => void;
}

export function TocList({ activeItemId, activeItemRef, items, onNavigate }: TocListProps) {
  return (
    <ol>
      {items.map((item) => {
        const active = item.id === activeItemId;
        return (
          <li key={item.id}>
            {item.navigable ? (
              <button
                type="button"
                aria-current={active ? "location" : undefined}
                ref={active ? activeItemRef : undefined}
                onClick={() => onNavigate(item.id)}
              >
                {item.label}
              </button>
            ) : (
              <span>{item.label}</span>
            )}
            {item.children.length > 0 && (
              <TocList
                activeItemId={activeItemId}
                activeItemRef={activeItemRef}
                items={item.children}
                onNavigate={onNavigate}
              />
            )}
          </li>
        );
      })}
    </ol>
  );
}

export function TableOfContentsMenu({ activeItemId, closeSignal, items, onNavigate }: TableOfContentsMenuProps) {
  const menu = useReaderMenu(closeSignal);
  const activeItemRef = useRef<HTMLButtonElement>(null);
  const count = countTocItems(items);

  useEffect(() => {
    if (menu.open) activeItemRef.current?.scrollIntoView?.({ block: "nearest" });
  }, [menu.open, activeItemId]);

  // the jump leads into the book, which takes the focus
  function choose(itemId: string) {
    flushSync(() => menu.close({ returnFocus: false }));
    onNavigate(itemId);
  }

  return (
    <div className="table-of-contents" ref={menu.rootRef}>
      <ReaderMenuTrigger menu={menu} className="reader-settings-button reader-toc-button" label="Abrir sumário">
        <ListIcon />
      </ReaderMenuTrigger>
      {menu.open && (
        <ReaderMenuPanel
          menu={menu}
          className="table-of-contents-popover"
          label="Sumário do livro"
          title="Sumário"
          subtitle={`${count} ${count === 1 ? "seção" : "seções"}`}
          closeLabel="Fechar sumário"
          initialFocus={activeItemRef}
        >
          <nav className="table-of-contents-list" aria-label="Capítulos">
            <TocList activeItemId={activeItemId} activeItemRef={activeItemRef} items={items} onNavigate={choose} />
          </nav>
        </ReaderMenuPanel>
      )}
    </div>
  );
}
