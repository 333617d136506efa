import type { AppTheme } from "../shared/preferences";
import { HistoryIcon, MoonIcon, PlusIcon, SunIcon } from "../shared/icons";

export function ThemeButton({ theme, onToggle }: { theme: AppTheme; onToggle: () => void }) {
  const dark = theme === "dark";
  return (
    <button
      type="button"
      className="reader-settings-button app-theme-toggle"
      aria-label={dark ? "Usar tema claro" : "Usar tema escuro"}
      title={dark ? "Tema claro" : "Tema escuro"}
      aria-pressed={dark}
      onClick={onToggle}
    >
      {dark ? <SunIcon /> : <MoonIcon />}
    </button>
  );
}

export function LibraryButton({ onPress }: { onPress: () => void }) {
  return (
    <button type="button" className="reader-text-button" onClick={onPress}>
      Biblioteca
    </button>
  );
}

export function HistoryButton({ enabled, onPress }: { enabled: boolean; onPress: () => void }) {
  return (
    <button
      type="button"
      className="reader-settings-button reader-history-button"
      aria-label="Voltar à posição anterior"
      title="Voltar à posição anterior"
      disabled={!enabled}
      onClick={onPress}
    >
      <HistoryIcon />
    </button>
  );
}

const PREVIOUS_PAGE = "Página anterior";
const NEXT_PAGE = "Próxima página";

interface PageControlsProps {
  progression: "ltr" | "rtl";
  onLeft: () => void;
  onRight: () => void;
}

/** Each arrow turns to the page on its side; its name says which page that is in this book. */
export function PageControls({ progression, onLeft, onRight }: PageControlsProps) {
  const rtl = progression === "rtl";
  return (
    <div className="reader-page-controls">
      <button type="button" className="reader-icon-button" aria-label={rtl ? NEXT_PAGE : PREVIOUS_PAGE} onClick={onLeft}>
        <span aria-hidden="true">←</span>
      </button>
      <button type="button" className="reader-icon-button" aria-label={rtl ? PREVIOUS_PAGE : NEXT_PAGE} onClick={onRight}>
        <span aria-hidden="true">→</span>
      </button>
    </div>
  );
}

export function CompactImportButton({ disabled, onPress }: { disabled: boolean; onPress: () => void }) {
  return (
    <button
      type="button"
      className="brand-primary-button brand-primary-button--compact"
      aria-label="Importar outro"
      title="Importar outro"
      disabled={disabled}
      onClick={onPress}
    >
      <PlusIcon />
      <span className="hidden sm:inline">Importar outro</span>
      <span className="sm:hidden">Importar</span>
    </button>
  );
}
