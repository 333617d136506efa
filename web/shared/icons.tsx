// The page's decorative inline icons, one module for every screen; hidden from assistive technology.

interface IconProps {
  className?: string;
}

export function PlusIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M10 4v12M4 10h12" />
    </svg>
  );
}

// Header

const SUN_RAYS =
  "M10 2v1.6M10 16.4V18M2 10h1.6M16.4 10H18M4.35 4.35l1.13 1.13M14.52 14.52l1.13 1.13M15.65 4.35l-1.13 1.13M5.48 14.52l-1.13 1.13";

export function SunIcon() {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true">
      <circle cx="10" cy="10" r="3.15" />
      <path d={SUN_RAYS} />
    </svg>
  );
}

export function MoonIcon() {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true">
      <path d="M16.85 12.15A6.7 6.7 0 0 1 7.85 3.1 6.9 6.9 0 1 0 16.85 12.15Z" />
    </svg>
  );
}

export function HistoryIcon() {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true">
      <path d="m7.25 6-3 3 3 3M4.5 9h6.25a4.75 4.75 0 0 1 4.75 4.75" />
    </svg>
  );
}

// Library

export function DataIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M4 5.5h12v10H4zM7 5.5V3.8h6v1.7M7 9h6M7 12h4" />
    </svg>
  );
}

export function ChevronIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 12 8" aria-hidden="true" className={className}>
      <path d="m1 1.5 5 5 5-5" />
    </svg>
  );
}

export function DownloadIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M10 3v9m0 0 3-3m-3 3L7 9M4 14.5v2h12v-2" />
    </svg>
  );
}

export function UploadIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M10 13V4m0 0L7 7m3-3 3 3M4 15v1.5h12V15" />
    </svg>
  );
}

export function CheckIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="m5 10 3 3 7-7" />
    </svg>
  );
}

export function SortIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M4 5h8M4 10h6M4 15h4" />
      <path d="m13 12 2.5 3L18 12M15.5 4v11" />
    </svg>
  );
}

export function SearchIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <circle cx="8.6" cy="8.6" r="4.8" />
      <path d="m12.2 12.2 4 4" />
    </svg>
  );
}

export function ShelfIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 24 24" fill="none" aria-hidden="true" className={className}>
      <path
        d="M6.5 4.75h8.75A2.75 2.75 0 0 1 18 7.5v11.75H8.75A2.75 2.75 0 0 1 6 16.5V5.25a.5.5 0 0 1 .5-.5Z"
        stroke="currentColor"
        strokeWidth="1.5"
      />
      <path d="M6 16.5a2.75 2.75 0 0 1 2.75-2.75H18" stroke="currentColor" strokeWidth="1.5" />
    </svg>
  );
}

export function StarIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true" className={className}>
      <path d="m12 3.8 2.45 4.96 5.48.8-3.97 3.86.94 5.46L12 16.3l-4.9 2.58.94-5.46-3.97-3.87 5.48-.79L12 3.8Z" />
    </svg>
  );
}

/** The bin on a book card, drawn on a 24-unit grid; the bookmark list has a finer one of its own. */
export function BookBinIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true" className={className}>
      <path d="M5 7h14M9 7V4.8h6V7m-8.5 0 .8 12.2h9.4L17.5 7M10 10.5v5.5m4-5.5v5.5" />
    </svg>
  );
}

// Reader menus

export function MagnifierIcon() {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true">
      <circle cx="8.75" cy="8.75" r="5.25" />
      <path d="m12.75 12.75 4 4" />
    </svg>
  );
}

export function ChevronDownIcon() {
  return (
    <svg className="reading-progress-trigger__chevron" viewBox="0 0 12 12" aria-hidden="true">
      <path d="m3 4.5 3 3 3-3" />
    </svg>
  );
}

export function ListIcon() {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true">
      <path d="M7.5 5.5h9M7.5 10h9M7.5 14.5h9M3.75 5.5h.01M3.75 10h.01M3.75 14.5h.01" />
    </svg>
  );
}

// Highlights and bookmarks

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

/** The bin of a bookmark's row, on the 20-unit grid of the other record icons. */
export function RecordBinIcon({ className }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" aria-hidden="true" className={className}>
      <path d="M4 6h12M8 6V4h4v2M6 6l.7 10h6.6L14 6M8.7 9v4.5M11.3 9v4.5" />
    </svg>
  );
}
