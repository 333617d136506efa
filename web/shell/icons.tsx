// Inline header icons; decorative, so hidden from assistive technology.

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
