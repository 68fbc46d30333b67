import type { Dictionary, LanguageCode } from "./types";

export type Loader = () => Promise<Dictionary>;

/**
 * One request per language at a time: the fetch the page starts before React evaluates and the one
 * the first render waits for are the same. A failed request is forgotten, so the next load asks
 * the server again.
 */
export function sharedLoader(load: Loader): Loader {
  let pending: Promise<Dictionary> | undefined;
  return () => {
    if (pending) return pending;
    const request = load();
    pending = request;
    request.catch(() => {
      if (pending === request) pending = undefined;
    });
    return request;
  };
}

export const LOCALE_LOADERS: Record<Exclude<LanguageCode, "pt-BR">, Loader> = {
  en: sharedLoader(() => import("./locales/en").then((m) => m.EN_TRANSLATIONS)),
  es: sharedLoader(() => import("./locales/es").then((m) => m.ES_TRANSLATIONS)),
  ja: sharedLoader(() => import("./locales/ja").then((m) => m.JA_TRANSLATIONS)),
  "zh-CN": sharedLoader(() => import("./locales/zhCN").then((m) => m.ZH_CN_TRANSLATIONS)),
  ru: sharedLoader(() => import("./locales/ru").then((m) => m.RU_TRANSLATIONS)),
};

/**
 * Starts fetching the module of `code` without waiting for it; a failure is left for the load that
 * the first render waits on. Portuguese is part of the page and needs nothing. It runs while the main
 * module evaluates, where anything thrown would stop the page from starting, so it never throws.
 */
export function prefetchLanguage(
  code: LanguageCode,
  loaders: Partial<Record<LanguageCode, Loader>> = LOCALE_LOADERS,
): void {
  try {
    loaders[code]?.().catch(() => undefined);
  } catch {
    // The load the first render waits on asks again and settles either way.
  }
}
