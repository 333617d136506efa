import { memo, type RefCallback } from "react";
import type { Book } from "../shared/types";
import { BookBinIcon, StarIcon } from "../shared/icons";
import { getBookProgress, getReadingStatus, pickCoverTone } from "./libraryOrdering";
import { toPercent } from "../shared/percent";

export interface BookCardProps {
  book: Book;
  coverUrl: string | undefined;
  disabled: boolean;
  favoriteBusy: boolean;
  removing: boolean;
  /** The book could not be shown the last times it was opened. */
  unshown?: boolean;
  onOpen: (book: Book) => void;
  onRemove: (book: Book) => void;
  onToggleFavorite: (book: Book) => void;
  /** Lets the grid know when the card comes into view. */
  cardRef?: RefCallback<HTMLElement>;
}

/** Shown in place of the reading status of a book that could not be shown. */
export const UNSHOWN_STATUS = { value: "unshown", label: "Não pôde ser exibido" } as const;

// Memoised: a keystroke in the search field re-renders the grid, not the thousands of cards in it.
export const BookCard = memo(function BookCard({
  book,
  coverUrl,
  disabled,
  favoriteBusy,
  removing,
  unshown = false,
  onOpen,
  onRemove,
  onToggleFavorite,
  cardRef,
}: BookCardProps) {
  const progress = getBookProgress(book);
  const percent = toPercent(progress);
  const status = unshown ? UNSHOWN_STATUS : getReadingStatus(percent);
  const byline = book.author || book.fileName;

  return (
    <article className="library-cover-card" ref={cardRef} data-book-id={book.id}>
      <div className="library-cover-card__visual">
        <button
          type="button"
          className="library-cover-card__open"
          aria-label={`Abrir ${book.title}`}
          disabled={disabled}
          onClick={() => onOpen(book)}
        >
          {coverUrl ? (
            <img src={coverUrl} alt="" draggable={false} loading="lazy" decoding="async" />
          ) : (
            <span className={`library-cover-fallback library-cover-fallback--${pickCoverTone(book)}`}>
              <span aria-hidden="true">L</span>
              <strong dir="auto">{book.title}</strong>
              <small dir="auto">{book.author || "LUMENPAGE"}</small>
            </span>
          )}
          <span className="library-cover-card__shine" aria-hidden="true" />
        </button>
        <button
          type="button"
          className="library-favorite-button"
          aria-label={
            book.isFavorite ? `Remover ${book.title} dos favoritos` : `Adicionar ${book.title} aos favoritos`
          }
          aria-pressed={book.isFavorite}
          disabled={favoriteBusy}
          onClick={() => onToggleFavorite(book)}
        >
          <StarIcon />
        </button>
        <button
          type="button"
          className="library-remove-button"
          aria-label={`Remover ${book.title} da biblioteca`}
          disabled={disabled || removing}
          onClick={() => onRemove(book)}
        >
          {removing ? <span className="library-remove-button__busy" aria-hidden="true" /> : <BookBinIcon />}
        </button>
      </div>
      <button
        type="button"
        className="library-cover-card__details"
        disabled={disabled}
        onClick={() => onOpen(book)}
      >
        <strong dir="auto" title={book.title}>
          {book.title}
        </strong>
        <span dir="auto" title={byline}>
          {byline}
        </span>
        {/* WebKit names the button after its text as drawn, the status in upper case: it keeps its own letters */}
        <span className="library-cover-card__status" data-status={status.value} aria-label={status.label}>
          <span aria-hidden="true" />
          {status.label}
        </span>
        <span
          className="library-cover-card__progress"
          aria-label={`${status.label}. Progresso de leitura: ${percent}%`}
        >
          <span aria-hidden="true">
            <span style={{ transform: `scaleX(${progress})` }} />
          </span>
          <small>{percent}%</small>
        </span>
      </button>
    </article>
  );
});
