// Decorative inline icons that more than one screen shows; hidden from assistive technology.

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
