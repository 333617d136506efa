// The "Marcações" menu: the book's highlights, all or only those with a note, and a jump to one.
import { useState } from "react";
import type { Annotation } from "../../shared/types";
import { ANNOTATION_COLOR_ADJECTIVES } from "./annotationColors";
import { ArrowIcon, NoteIcon, PenIcon } from "../../shared/icons";
import { formatAnnotationDate } from "./recordDates";
import { ReaderMenuPanel, ReaderMenuTrigger, useMenuActions, useReaderMenu } from "../controls/ReaderMenu";

export type AnnotationFilter = "all" | "notes";

export interface AnnotationsMenuProps {
  /** In display order: by section, then creation time. */
  annotations: Annotation[];
  closeSignal: number;
  onNavigate: (annotation: Annotation) => Promise<void>;
}

const DEFAULT_NAVIGATION_ERROR = "Não foi possível abrir esta marcação.";

const hasNote = (annotation: Annotation) => annotation.note !== null && annotation.note !== "";

/** Where and when: the entry's last line. */
const placeLine = (annotation: Annotation) =>
  `Seção ${annotation.sectionIndex + 1} · ${formatAnnotationDate(annotation.updatedAt)}`;

export function AnnotationsMenu({ annotations, closeSignal, onNavigate }: AnnotationsMenuProps) {
  const menu = useReaderMenu(closeSignal);
  const [filter, setFilter] = useState<AnnotationFilter>("all");
  const { busy, error, run } = useMenuActions(menu, DEFAULT_NAVIGATION_ERROR);

  const noted = annotations.filter(hasNote);
  const shown = filter === "notes" ? noted : annotations;

  return (
    <div className="annotations-menu" ref={menu.rootRef}>
      <ReaderMenuTrigger menu={menu} className="reader-settings-button reader-annotations-button" label="Abrir marcações e comentários">
        <PenIcon />
        {annotations.length > 0 && <span>{annotations.length}</span>}
      </ReaderMenuTrigger>
      {menu.open && (
        <ReaderMenuPanel
          menu={menu}
          className="annotations-popover"
          label="Marcações do livro"
          title="Marcações"
          subtitle="Trechos destacados e comentários"
          closeLabel="Fechar marcações"
        >
          <div className="annotations-filters" role="group" aria-label="Filtrar marcações">
            <button type="button" aria-pressed={filter === "all"} onClick={() => setFilter("all")}>
              Todas <span>{annotations.length}</span>
            </button>
            <button type="button" aria-pressed={filter === "notes"} onClick={() => setFilter("notes")}>
              Comentários <span>{noted.length}</span>
            </button>
          </div>
          {error !== null && (
            <p className="annotations-error" role="alert">
              {error}
            </p>
          )}
          {shown.length === 0 ? (
            <div className="annotations-empty">
              <PenIcon />
              {filter === "notes" ? (
                <>
                  <p>Nenhum comentário</p>
                  <span>Os comentários adicionados às marcações aparecerão aqui.</span>
                </>
              ) : (
                <>
                  <p>Nenhuma marcação</p>
                  <span>Selecione um trecho no livro para criar sua primeira marcação.</span>
                </>
              )}
            </div>
          ) : (
            <ol className="annotations-list">
              {shown.map((annotation) => {
                const place = placeLine(annotation);
                return (
                  <li key={annotation.id}>
                    <button type="button" disabled={busy} onClick={() => void run(() => onNavigate(annotation), { closeAfter: true })}>
                      <span
                        className={`annotations-list__color annotations-list__color--${annotation.color}`}
                        aria-label={`Marcação ${ANNOTATION_COLOR_ADJECTIVES[annotation.color]}`}
                      />
                      <span className="annotations-list__content">
                        <q>{annotation.selectedText}</q>
                        {hasNote(annotation) && (
                          <span className="annotations-list__note">
                            <NoteIcon />
                            {annotation.note}
                          </span>
                        )}
                        {/* WebKit names the entry after its text as drawn, this line in upper case: it keeps its own letters */}
                        <small aria-label={place}>{place}</small>
                      </span>
                      <ArrowIcon className="annotations-list__arrow" />
                    </button>
                  </li>
                );
              })}
            </ol>
          )}
          {annotations.length > 0 && <p className="annotations-hint">Clique em uma marcação para abrir o trecho.</p>}
        </ReaderMenuPanel>
      )}
    </div>
  );
}
