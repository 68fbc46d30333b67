import brFlag from "./flags/br.svg";
import esFlag from "./flags/es.svg";
import cnFlag from "./flags/cn.svg";
import gbFlag from "./flags/gb.svg";
import jpFlag from "./flags/jp.svg";
import ruFlag from "./flags/ru.svg";
import type { LanguageCode } from "./types";

export const DEFAULT_LANGUAGE: LanguageCode = "pt-BR";
export const LANGUAGE_STORAGE_KEY = "roduze-app-language";
export const LANGUAGE_CHANGED_EVENT = "roduze-app-language-changed";

export interface LanguageRecord {
  code: LanguageCode;
  nativeLabel: string;
  flagCountry: string;
}

export const SUPPORTED_LANGUAGES: readonly LanguageRecord[] = [
  { code: "pt-BR", nativeLabel: "Portugues", flagCountry: "br" },
  { code: "en", nativeLabel: "English", flagCountry: "gb" },
  { code: "es", nativeLabel: "Español", flagCountry: "es" },
  { code: "ja", nativeLabel: "日本語", flagCountry: "jp" },
  { code: "zh-CN", nativeLabel: "中文", flagCountry: "cn" },
  { code: "ru", nativeLabel: "Русский", flagCountry: "ru" },
];

const FLAGS: Record<string, string> = { br: brFlag, gb: gbFlag, es: esFlag, jp: jpFlag, cn: cnFlag, ru: ruFlag };

export function flagOf(code: string): string | undefined {
  const record = SUPPORTED_LANGUAGES.find((language) => language.code === code);
  return record ? FLAGS[record.flagCountry] : undefined;
}

export function isLanguageCode(value: unknown): value is LanguageCode {
  return SUPPORTED_LANGUAGES.some((language) => language.code === value);
}

/** One of the six codes stays itself; anything else becomes the default. */
export function normalizeLanguage(value: unknown): LanguageCode {
  return isLanguageCode(value) ? value : DEFAULT_LANGUAGE;
}

const SYSTEM_RULES: [(tag: string) => boolean, LanguageCode][] = [
  [(tag) => tag === "pt-br" || tag.startsWith("pt"), "pt-BR"],
  [(tag) => tag.startsWith("en"), "en"],
  [(tag) => tag.startsWith("es"), "es"],
  [(tag) => tag.startsWith("ja"), "ja"],
  [(tag) => tag.startsWith("zh"), "zh-CN"],
  [(tag) => tag.startsWith("ru"), "ru"],
];

/** The first candidate that some rule recognises decides; with none, English. */
export function systemLanguage(primary: unknown, preferred: readonly unknown[] = []): LanguageCode {
  for (const candidate of [primary, ...preferred]) {
    if (candidate === undefined || candidate === null) continue;
    const tag = String(candidate).toLowerCase();
    if (tag === "") continue;
    const rule = SYSTEM_RULES.find(([matches]) => matches(tag));
    if (rule) return rule[1];
  }
  return "en";
}

/** Storage that may be missing or throw (a locked-down profile) is read as empty. */
export function readStorage(key: string): string | null {
  try {
    return typeof window !== "undefined" ? window.localStorage.getItem(key) : null;
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    if (typeof window !== "undefined") window.localStorage.setItem(key, value);
  } catch {
    // The choice then lasts only for this page.
  }
}

export function startLanguage(): LanguageCode {
  const stored = readStorage(LANGUAGE_STORAGE_KEY);
  if (stored) return normalizeLanguage(stored);
  const nav = typeof navigator !== "undefined" ? navigator : undefined;
  return systemLanguage(nav?.language, nav?.languages ?? []);
}
