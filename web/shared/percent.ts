// A fraction of the book as the whole per cent the page shows, limited to 0 to 100, halves upwards.
export function toPercent(fraction: number): number {
  return Math.round(Math.min(1, Math.max(0, fraction)) * 100);
}
