// The "Marcadores" menu: save the current position, list the saved ones, jump to or remove one.
// One action at a time; a failure stays in the panel.
import type { Bookmark } from "../../shared/types";
import { RecordBinIcon, RibbonIcon } from "../../shared/icons";
import { formatBookmarkDate } from "./recordDates";
import { ReaderMenuPanel, ReaderMenuTrigger, useMenuActions, useReaderMenu } from "../controls/ReaderMenu";
import { toPercent } from "../../shared/percent";

export interface BookmarksMenuProps {
  /** In display order: by progress, then creation time. */
  bookmarks: Bookmark[];
  /** A library book is open and its position is known. */
  canAdd: boolean;
  closeSignal: number;
  currentCfi: string | null;
  onAdd: () => Promise<void>;
  onDelete: (bookmark: Bookmark) => Promise<void>;
  onNavigate: (bookmark: Bookmark) => Promise<void>;
}

const DEFAULT_ACTION_ERROR = "Não foi possível concluir esta ação.";

export function BookmarksMenu({ bookmarks, canAdd, closeSignal, currentCfi, onAdd, onDelete, onNavigate }: BookmarksMenuProps) {
  const menu = useReaderMenu(closeSignal);
  const { busy: running, error, run } = useMenuActions(menu, DEFAULT_ACTION_ERROR);

  const alreadySaved = currentCfi !== null && bookmarks.some((bookmark) => bookmark.cfi === currentCfi);

  return (
    <div className="bookmarks-menu" ref={menu.rootRef}>
      <ReaderMenuTrigger menu={menu} className="reader-settings-button reader-bookmarks-button" label="Abrir marcadores">
        <RibbonIcon />
        {bookmarks.length > 0 && <span>{bookmarks.length}</span>}
      </ReaderMenuTrigger>
      {menu.open && (
        <ReaderMenuPanel
          menu={menu}
          className="bookmarks-popover"
          label="Marcadores do livro"
          title="Marcadores"
          subtitle="Posições salvas neste livro"
          closeLabel="Fechar marcadores"
        >
          <div className="bookmarks-add">
            <button type="button" disabled={!canAdd || alreadySaved || running} onClick={() => void run(onAdd)}>
              <RibbonIcon />
              {alreadySaved ? "Posição já salva" : "Salvar posição atual"}
            </button>
          </div>
          {error !== null && (
            <p className="bookmarks-error" role="alert">
              {error}
            </p>
          )}
          {bookmarks.length === 0 ? (
            <div className="bookmarks-empty">
              <RibbonIcon />
              <p>Nenhuma posição salva</p>
              <span>Use o botão acima para voltar rapidamente a este ponto.</span>
            </div>
          ) : (
            <ol className="bookmarks-list">
              {bookmarks.map((bookmark) => (
                <li key={bookmark.id}>
                  <button
                    type="button"
                    className="bookmarks-list__destination"
                    aria-current={bookmark.cfi === currentCfi ? "location" : undefined}
                    disabled={running}
                    onClick={() => void run(() => onNavigate(bookmark), { closeAfter: true })}
                  >
                    <span className="bookmarks-list__progress">{toPercent(bookmark.progress)}%</span>
                    <span className="bookmarks-list__copy">
                      <strong>{bookmark.label}</strong>
                      <small>{formatBookmarkDate(bookmark.createdAt)}</small>
                    </span>
                  </button>
                  <button
                    type="button"
                    className="bookmarks-list__delete"
                    aria-label={`Remover marcador ${bookmark.label}`}
                    disabled={running}
                    onClick={() => void run(() => onDelete(bookmark))}
                  >
                    <RecordBinIcon />
                  </button>
                </li>
              ))}
            </ol>
          )}
        </ReaderMenuPanel>
      )}
    </div>
  );
}
