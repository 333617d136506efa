// The menu under the book's title: the progress and estimated page, and a jump to a percentage
// typed in, picked on the slider or chosen among the quick steps. Nothing moves before "Ir".
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { PaginationInfo } from "../readerTypes";
import { ChevronDownIcon } from "../../shared/icons";
import { ReaderMenuPanel, useMenuActions, useReaderMenu } from "./ReaderMenu";
import { toPercent } from "../../shared/percent";

export const QUICK_PROGRESS_STEPS = [0, 25, 50, 75, 100] as const;
export const PERCENT_RANGE_MESSAGE = "Digite uma porcentagem entre 0 e 100.";
const DEFAULT_POSITION_ERROR = "Não foi possível abrir esta posição.";

export interface ReadingProgressMenuProps {
  closeSignal: number;
  pagination: PaginationInfo | null;
  progress: number;
  onNavigate: (fraction: number) => Promise<void>;
}

/** The field's text as a number: blank reads as 0, anything else not a number as NaN. */
export function readEnteredNumber(text: string): number {
  return text.trim() === "" ? 0 : Number(text);
}

export function ReadingProgressMenu({ closeSignal, pagination, progress, onNavigate }: ReadingProgressMenuProps) {
  const menu = useReaderMenu(closeSignal);
  const percent = toPercent(progress);
  const [fieldText, setFieldText] = useState(String(percent));
  const { busy, error, setError, run } = useMenuActions(menu, DEFAULT_POSITION_ERROR);
  const field = useRef<HTMLInputElement>(null);

  // While closed the field follows the position, so an abandoned value is gone at the next opening.
  useEffect(() => {
    if (menu.open) return;
    setFieldText(String(percent));
  }, [menu.open, percent]);

  const entered = readEnteredNumber(fieldText);
  const sliderValue = Number.isFinite(entered) ? Math.min(100, Math.max(0, entered)) : percent;
  const pagesLine = pagination ? `Página ${pagination.current} de ${pagination.total}` : null;

  function prepare(text: string) {
    setFieldText(text);
    setError(null);
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (fieldText.trim() === "") {
      setError(PERCENT_RANGE_MESSAGE);
      return;
    }
    if (busy) return;
    if (!Number.isFinite(entered) || entered < 0 || entered > 100) {
      setError(PERCENT_RANGE_MESSAGE);
      return;
    }
    await run(() => onNavigate(entered / 100), { closeAfter: true });
  }

  return (
    <div className="reading-progress-menu" ref={menu.rootRef}>
      <button
        ref={menu.triggerRef}
        type="button"
        className="reading-progress-trigger"
        aria-label={`Ir para uma posição do livro. Posição atual: ${percent}%${pagesLine ? `, ${pagesLine}` : ""}`}
        aria-expanded={menu.open}
        onClick={() => {
          setFieldText(String(percent));
          menu.toggle();
        }}
      >
        Leitura local
        {pagination && (
          <>
            <span aria-hidden="true">·</span>
            <span className="reading-progress-pages">
              {pagination.current}/{pagination.total}
            </span>
          </>
        )}
        <span aria-hidden="true">·</span> {percent}%
        <ChevronDownIcon />
      </button>
      {menu.open && (
        <ReaderMenuPanel
          menu={menu}
          className="reading-progress-popover"
          label="Ir para uma posição"
          title="Ir para uma posição"
          subtitle="Escolha um ponto entre 0% e 100%"
          closeLabel="Fechar navegação"
          initialFocus={field}
          selectOnOpen
        >
          <form className="reading-progress-form" onSubmit={(event) => void submit(event)}>
            <div className="reading-progress-input-row">
              <label htmlFor="reading-progress-value">Porcentagem</label>
              <div>
                {/* WebKit names the field after its label as drawn, in upper case: it keeps the label's own letters */}
                <input
                  ref={field}
                  id="reading-progress-value"
                  aria-label="Porcentagem"
                  type="number"
                  min="0"
                  max="100"
                  step="1"
                  inputMode="numeric"
                  disabled={busy}
                  value={fieldText}
                  onChange={(event) => prepare(event.target.value)}
                />
                <span aria-hidden="true">%</span>
              </div>
            </div>
            <input
              type="range"
              className="reading-progress-slider"
              min="0"
              max="100"
              step="1"
              aria-label="Porcentagem do livro"
              value={sliderValue}
              disabled={busy}
              onChange={(event) => prepare(event.target.value)}
            />
            <div className="reading-progress-scale" aria-hidden="true">
              <span>Início</span>
              <span>Fim</span>
            </div>
            <div className="reading-progress-quick" aria-label="Posições rápidas">
              {QUICK_PROGRESS_STEPS.map((step) => (
                <button
                  key={step}
                  type="button"
                  aria-pressed={sliderValue === step}
                  disabled={busy}
                  onClick={() => prepare(String(step))}
                >
                  {step}%
                </button>
              ))}
            </div>
            {error !== null && (
              <p className="reading-progress-error" role="alert">
                {error}
              </p>
            )}
            <button type="submit" className="reading-progress-submit" disabled={busy}>
              {busy ? "Abrindo…" : "Ir para esta posição"}
            </button>
          </form>
        </ReaderMenuPanel>
      )}
    </div>
  );
}
