// The reader's menus in the header: the position menu under the title, and the popover triggers
// between the "Biblioteca" button and the history button, in their order.
import type { ReactNode } from "react";
import type { ReaderPreferences } from "../shared/preferences";
import { BookSearchMenu, ReadingProgressMenu, ReadingSettingsMenu, TableOfContentsMenu } from "../reader";
import type { PaginationInfo, TocItem } from "../reader";
import type { ReaderMenuActions } from "./readerMenuActions";

export interface TitleMenusProps {
  closeSignal: number;
  pagination: PaginationInfo | null;
  progress: number;
  actions: ReaderMenuActions;
}

export function TitleMenus({ closeSignal, pagination, progress, actions }: TitleMenusProps) {
  return (
    <ReadingProgressMenu
      closeSignal={closeSignal}
      pagination={pagination}
      progress={progress}
      onNavigate={actions.goToProgress}
    />
  );
}

export interface ReaderToolMenusProps {
  closeSignal: number;
  actions: ReaderMenuActions;
  /** The highlights and bookmarks menus, which stand between the search and the contents. */
  recordMenus?: ReactNode;
  tocItems: TocItem[];
  activeTocItemId: string | null;
  preferences: ReaderPreferences;
  onPreferencesChange: (preferences: ReaderPreferences) => void;
}

export function ReaderToolMenus(props: ReaderToolMenusProps) {
  const { closeSignal, actions } = props;
  return (
    <>
      <BookSearchMenu
        closeSignal={closeSignal}
        onSearch={actions.search}
        onNavigate={actions.goToSearchResult}
        onClear={actions.clearSearch}
      />
      {props.recordMenus}
      {props.tocItems.length > 0 && (
        <TableOfContentsMenu
          activeItemId={props.activeTocItemId}
          closeSignal={closeSignal}
          items={props.tocItems}
          onNavigate={actions.goToTocItem}
        />
      )}
      <ReadingSettingsMenu closeSignal={closeSignal} preferences={props.preferences} onChange={props.onPreferencesChange} />
    </>
  );
}
