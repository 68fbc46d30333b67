const BYTES_PER_MEGABYTE = 1024 * 1024;

// Building a formatter loads the locale's data; the page formats often, in few languages.
const formatters = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>();
function cached<T extends Intl.NumberFormat | Intl.DateTimeFormat>(key: string, make: () => T): T {
  let formatter = formatters.get(key) as T | undefined;
  if (!formatter) {
    formatter = make();
    formatters.set(key, formatter);
  }
  return formatter;
}

export function formatNumber(value: number | null | undefined, language: string): string {
  return cached(`n:${language}`, () => new Intl.NumberFormat(language)).format(value ?? 0);
}

export function formatDate(timeMs: number, language: string): string {
  return cached(`d:${language}`, () => new Intl.DateTimeFormat(language, { dateStyle: "medium" })).format(
    new Date(timeMs),
  );
}

export function formatMegabytes(bytes: number | null | undefined, language: string): string {
  const formatter = cached(
    `m:${language}`,
    () =>
      new Intl.NumberFormat(language, {
        style: "unit",
        unit: "megabyte",
        unitDisplay: "short",
        maximumFractionDigits: 1,
      }),
  );
  return formatter.format((bytes ?? 0) / BYTES_PER_MEGABYTE);
}
