import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { DictionaryCache, lookup, type TranslateParams } from "./dictionary";
import {
  LANGUAGE_CHANGED_EVENT,
  LANGUAGE_STORAGE_KEY,
  normalizeLanguage,
  startLanguage,
  writeStorage,
} from "./languages";
import type { LanguageCode } from "./types";

export type Translate = (key: string, params?: TranslateParams) => string;

export interface LanguageContextValue {
  language: LanguageCode;
  setLanguage: (code: string) => void;
  t: Translate;
}

type ContextHolder = typeof globalThis & {
  __kwelbAppLanguageContext?: React.Context<LanguageContextValue | null>;
};

// A second copy of this module in the same page must meet the same context.
function languageContext(): React.Context<LanguageContextValue | null> {
  const holder = globalThis as ContextHolder;
  if (!holder.__kwelbAppLanguageContext)
    holder.__kwelbAppLanguageContext = createContext<LanguageContextValue | null>(null);
  return holder.__kwelbAppLanguageContext;
}

const defaultCache = new DictionaryCache();

/** The longest the first render waits for the start language's module before drawing in Portuguese. */
export const LANGUAGE_PRELOAD_TIMEOUT_MS = 1000;

/**
 * Settles once the dictionary of `code` is in the cache, once its module failed to load, or after
 * `timeoutMs`, whichever comes first; it never rejects. Drawing the first view after it keeps an
 * English (or other) start from showing Portuguese texts for a frame and from rendering the whole
 * page a second time when the module arrives.
 */
export function preloadLanguage(
  code: LanguageCode,
  cache: DictionaryCache = defaultCache,
  timeoutMs = LANGUAGE_PRELOAD_TIMEOUT_MS,
): Promise<void> {
  if (code === "pt-BR" || cache.get(code)) return Promise.resolve();
  return new Promise((settle) => {
    const timer = setTimeout(settle, timeoutMs);
    const done = () => {
      clearTimeout(timer);
      settle();
    };
    // A failure leaves the provider to ask again, as for any language whose module did not arrive.
    cache.load(code).then(done, done);
  });
}

/** Makes a language current everywhere on the page and remembers the choice. */
export function announceLanguage(code: string): LanguageCode {
  const language = normalizeLanguage(code);
  writeStorage(LANGUAGE_STORAGE_KEY, language);
  window.dispatchEvent(new CustomEvent(LANGUAGE_CHANGED_EVENT, { detail: { language } }));
  return language;
}

export function LanguageProvider({ children, cache = defaultCache }: { children: ReactNode; cache?: DictionaryCache }) {
  const Context = languageContext();
  const [language, setCurrent] = useState<LanguageCode>(startLanguage);
  const [refresh, setRefresh] = useState(0);
  const current = useRef(language);
  current.current = language;

  useEffect(() => {
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<{ language?: unknown }>).detail;
      setCurrent(normalizeLanguage(detail?.language));
    };
    window.addEventListener(LANGUAGE_CHANGED_EVENT, onChange);
    return () => window.removeEventListener(LANGUAGE_CHANGED_EVENT, onChange);
  }, []);

  useEffect(() => {
    if (language === "pt-BR" || cache.get(language)) return;
    let live = true;
    cache.load(language).then(
      () => {
        if (live && current.current === language) setRefresh((n) => n + 1);
      },
      // The page stays on the Portuguese texts; the next change to this language asks again.
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [language, cache]);

  const setLanguage = useCallback((code: string) => {
    setCurrent(announceLanguage(code));
  }, []);

  const t = useMemo<Translate>(() => {
    const dictionary = cache.get(language);
    return (key, params) => lookup(dictionary, key, params);
    // refresh re-reads the cache once the requested dictionary has arrived
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [language, refresh, cache]);

  const value = useMemo(() => ({ language, setLanguage, t }), [language, setLanguage, t]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useLanguage(): LanguageContextValue {
  const value = useContext(languageContext());
  if (!value) throw new Error("APP_LANGUAGE_PROVIDER_MISSING");
  return value;
}
