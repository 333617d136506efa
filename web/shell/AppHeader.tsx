import type { ReactNode } from "react";
import type { AppTheme } from "../shared/preferences";
import { BrandLogo } from "../library";
import {
  CompactImportButton,
  HistoryButton,
  LibraryButton,
  PageControls,
  ThemeButton,
} from "./HeaderButtons";

export interface AppHeaderProps {
  theme: AppTheme;
  reading: boolean;
  busy: boolean;
  readerTitle: string;
  /** The title's direction as its book states it; otherwise the text decides. */
  readerTitleDir?: "ltr" | "rtl" | "auto" | null;
  /** How the open book's pages progress ("ltr" when absent). */
  progression?: "ltr" | "rtl";
  progress: number;
  canGoBack: boolean;
  /** Controls placed after the title while reading (go to position). */
  titleControls?: ReactNode;
  /** Popover triggers placed after the library button while reading. */
  readerTools?: ReactNode;
  onToggleTheme: () => void;
  onCloseBook: () => void;
  onGoBack: () => void;
  /** The page on the left, and on the right: the previous and the next one unless the book progresses right to left. */
  onPageLeft: () => void;
  onPageRight: () => void;
  onImport: () => void;
}

export function AppHeader(props: AppHeaderProps) {
  const { reading } = props;
  return (
    <header className="app-header z-10 flex h-16 shrink-0 items-center justify-between px-4 sm:px-5">
      <div className="flex min-w-0 items-center gap-3">
        <BrandLogo className="brand-logo--header" surface={props.theme} />
        {reading && <span className="reader-header-divider reader-header-reveal" aria-hidden="true" />}
        <div className="reader-header-reveal min-w-0">
          {reading && (
            <>
              <p className="truncate text-sm font-semibold tracking-[-0.015em]" dir={props.readerTitleDir ?? "auto"}>
                {props.readerTitle}
              </p>
              {props.titleControls}
            </>
          )}
        </div>
      </div>
      <div className="reader-header-actions flex items-center gap-2">
        <ThemeButton theme={props.theme} onToggle={props.onToggleTheme} />
        {reading && (
          <>
            <LibraryButton onPress={props.onCloseBook} />
            {props.readerTools}
            <HistoryButton enabled={props.canGoBack} onPress={props.onGoBack} />
            <PageControls progression={props.progression ?? "ltr"} onLeft={props.onPageLeft} onRight={props.onPageRight} />
            <CompactImportButton disabled={props.busy} onPress={props.onImport} />
          </>
        )}
      </div>
      {reading && (
        <div className="reader-progress" aria-hidden="true">
          <span style={{ transform: `scaleX(${props.progress})` }} />
        </div>
      )}
    </header>
  );
}
