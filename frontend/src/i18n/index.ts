export {
  LanguageProvider,
  useLanguage,
  announceLanguage,
  preloadLanguage,
  LANGUAGE_PRELOAD_TIMEOUT_MS,
  type Translate,
  type LanguageContextValue,
} from "./context";
export { LanguageMenu } from "./LanguageMenu";
export { formatDate, formatMegabytes, formatNumber } from "./format";
export { PT_BR_TRANSLATIONS, lookup, fillPlaceholders, placeholderNames, DictionaryCache } from "./dictionary";
export * from "./languages";
export type { Dictionary, LanguageCode } from "./types";
