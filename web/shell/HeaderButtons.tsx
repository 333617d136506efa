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

export function PageControls({ onPrevious, onNext }: { onPrevious: () => void; onNext: () => void }) {
  return (
    <div className="reader-page-controls">
      <button type="button" className="reader-icon-button" aria-label="Página anterior" onClick={onPrevious}>
        <span aria-hidden="true">←</span>
      </button>
      <button type="button" className="reader-icon-button" aria-label="Próxima página" onClick={onNext}>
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
