const BYTES_PER_MEGABYTE = 1024 * 1024;

export function formatNumber(value: number | null | undefined, language: string): string {
  return new Intl.NumberFormat(language).format(value ?? 0);
}

export function formatDate(timeMs: number, language: string): string {
  return new Intl.DateTimeFormat(language, { dateStyle: "medium" }).format(new Date(timeMs));
}

export function formatMegabytes(bytes: number | null | undefined, language: string): string {
  return new Intl.NumberFormat(language, {
    style: "unit",
    unit: "megabyte",
    unitDisplay: "short",
    maximumFractionDigits: 1,
  }).format((bytes ?? 0) / BYTES_PER_MEGABYTE);
}
