import { useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { BackupAction } from "./backupFlows";
import { useDismiss } from "../shared/useDismiss";
import { usePanelFocus } from "../shared/keyboardFocus";
import { ChevronIcon, DataIcon, DownloadIcon, UploadIcon } from "../shared/icons";

export interface BackupMenuProps {
  busy: BackupAction;
  disabled: boolean;
  onCreate: () => void;
  onRestore: () => void;
}

// The library's data menu: create or restore a backup. Its panel takes the focus as it opens and
// gives it back to the trigger when it closes holding it (Escape, "×", a chosen action).
export function BackupMenu({ busy, disabled, onCreate, onRestore }: BackupMenuProps) {
  const [open, setOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);

  useDismiss(open, menuRef, setOpen);

  const choose = (action: () => void) => {
    // the menu is gone from the screen before the action starts (it may open a native dialog)
    flushSync(() => setOpen(false));
    action();
  };

  return (
    <div className="library-data-menu" ref={menuRef}>
      <button
        ref={triggerRef}
        type="button"
        className="library-data-trigger"
        aria-label="Backup e restauração"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen((value) => !value)}
      >
        <DataIcon />
        Dados
        <ChevronIcon className="library-data-trigger__chevron" />
      </button>
      {open && (
        <DataPanel
          busy={busy}
          onClose={() => setOpen(false)}
          onClosing={() => triggerRef.current?.focus()}
          onCreate={() => choose(onCreate)}
          onRestore={() => choose(onRestore)}
        />
      )}
    </div>
  );
}

interface DataPanelProps {
  busy: BackupAction;
  onClose: () => void;
  /** The panel closes holding the focus. */
  onClosing: () => void;
  onCreate: () => void;
  onRestore: () => void;
}

function DataPanel({ busy, onClose, onClosing, onCreate, onRestore }: DataPanelProps) {
  const panel = useRef<HTMLElement>(null);
  usePanelFocus(panel, { onCloseHoldingFocus: onClosing });
  return (
    <section ref={panel} className="sheet library-data-popover" role="dialog" aria-label="Backup e restauração">
      <header className="sheet__header">
        <div>
          <p>Segurança dos dados</p>
          <span>Arquivos locais, leituras e preferências</span>
        </div>
        <button type="button" className="sheet__close" aria-label="Fechar" onClick={onClose}>
          ×
        </button>
      </header>
      <button type="button" className="library-data-action" disabled={busy !== null} onClick={onCreate}>
        <span className="library-data-action__icon" aria-hidden="true">
          <DownloadIcon />
        </span>
        <span>
          <strong>{busy === "create" ? "Criando backup…" : "Criar backup"}</strong>
          <small>Salva livros, capas, progresso, marcações e configurações.</small>
        </span>
      </button>
      <button type="button" className="library-data-action" disabled={busy !== null} onClick={onRestore}>
        <span className="library-data-action__icon" aria-hidden="true">
          <UploadIcon />
        </span>
        <span>
          <strong>{busy === "restore" ? "Restaurando…" : "Restaurar backup"}</strong>
          <small>Substitui a biblioteca atual após validar o arquivo.</small>
        </span>
      </button>
    </section>
  );
}
