import type { LanguageCode } from "../i18n";

/**
 * The manual's title per language. It lives apart from the manual's content so that the header's
 * manual button can show it without loading the manual.
 */
export const MANUAL_TITLES: Readonly<Record<LanguageCode, string>> = {
  "pt-BR": "Manual",
  en: "Manual",
  es: "Manual",
  ja: "マニュアル",
  "zh-CN": "使用手册",
  ru: "Руководство",
};

export function manualTitle(language: string): string {
  return (MANUAL_TITLES as Record<string, string>)[language] ?? MANUAL_TITLES.en;
}
