import { assembleDictionary } from "./assemble";
import { PT_BR_BASE } from "./tables/ptBR.base";
import { PT_BR_ENGINE_TRANSLATIONS } from "./tables/engine";
import { MODE_TRANSLATIONS } from "./tables/mode";
import { APP_UPDATE_TRANSLATIONS } from "./tables/update";
import { PAGE_EXTRA_TRANSLATIONS } from "./tables/extra";
import { LOCALE_LOADERS, type Loader } from "./loaders";
import type { Dictionary, LanguageCode } from "./types";

export { LOCALE_LOADERS };

export const PT_BR_TRANSLATIONS: Dictionary = assembleDictionary(
  PT_BR_BASE,
  PT_BR_ENGINE_TRANSLATIONS,
  MODE_TRANSLATIONS.ptBR,
  APP_UPDATE_TRANSLATIONS.ptBR,
  PAGE_EXTRA_TRANSLATIONS.ptBR,
);

/** Dictionaries that have arrived, kept for the life of the page. */
export class DictionaryCache {
  private readonly entries = new Map<LanguageCode, Dictionary>([["pt-BR", PT_BR_TRANSLATIONS]]);
  constructor(private readonly loaders: Partial<Record<LanguageCode, Loader>> = LOCALE_LOADERS) {}

  get(code: LanguageCode): Dictionary | undefined {
    return this.entries.get(code);
  }

  /** A failed load is not remembered, so the next change to that language asks again. */
  async load(code: LanguageCode): Promise<Dictionary> {
    const cached = this.entries.get(code);
    if (cached) return cached;
    const loader = this.loaders[code];
    if (!loader) return PT_BR_TRANSLATIONS;
    const dictionary = await loader();
    this.entries.set(code, dictionary);
    return dictionary;
  }
}

const PLACEHOLDER = /\{\{([A-Za-z0-9_]+)\}\}/g;

export type TranslateParams = Readonly<Record<string, unknown>>;

/** Fills every placeholder that params names, in one pass, so inserted values are never rescanned. */
export function fillPlaceholders(text: string, params?: TranslateParams): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(params, name) ? params[name] : undefined;
    return value === undefined ? whole : String(value);
  });
}

export function placeholderNames(text: string): string[] {
  return [...text.matchAll(PLACEHOLDER)].map((match) => match[1]).sort();
}

export function lookup(dictionary: Dictionary | undefined, key: string, params?: TranslateParams): string {
  // Own properties only: a key such as "constructor" is a missing key, not Object's function.
  const textIn = (table: Dictionary | undefined) => (table && Object.hasOwn(table, key) ? table[key] : "");
  const text = textIn(dictionary) || textIn(PT_BR_TRANSLATIONS) || key;
  return fillPlaceholders(text, params);
}
