// Decorative icons of the highlight and bookmark controls; hidden from assistive technology.

interface IconProps {
  className?: string;
}

export function PenIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M12.6 3.9l3.5 3.5-8.4 8.4-4.2.7.7-4.2zM11 5.5l3.5 3.5M3.5 17.5h13" />
    </svg>
  );
}

export function NoteIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M4 4.5h12v8.5H9.5L6 16v-3H4z" />
    </svg>
  );
}

export function ArrowIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="m8 5 5 5-5 5" />
    </svg>
  );
}

export function RibbonIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M5.5 3.5h9v13L10 13l-4.5 3.5z" />
    </svg>
  );
}

export function BinIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M4 6h12M8 6V4h4v2M6 6l.7 10h6.6L14 6M8.7 9v4.5M11.3 9v4.5" />
    </svg>
  );
}
