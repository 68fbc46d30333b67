import { MANUAL_SCREENS, type ManualScreen } from "./content/types";

// Every picture in the sources, by its path: ../../assets/manual/<language>/<screen>.webp.
const FILES = import.meta.glob<string>("../../assets/manual/*/*.webp", {
  eager: true,
  query: "?url",
  import: "default",
});

const URLS = new Map<string, string>();
for (const [path, url] of Object.entries(FILES)) {
  const match = /\/manual\/([^/]+)\/([^/]+)\.webp$/.exec(path);
  if (match) URLS.set(`${match[1]}/${match[2]}`, url);
}

/** The screen's picture in the language, else the English one, else an empty text. */
export function manualImageUrl(language: string, screen: ManualScreen | string): string {
  return URLS.get(`${language}/${screen}`) ?? URLS.get(`en/${screen}`) ?? "";
}

export { MANUAL_SCREENS };
