export type Dictionary = Readonly<Record<string, string>>;

export type LanguageCode = "pt-BR" | "en" | "es" | "ja" | "zh-CN" | "ru";

/** Entry names of the tables that carry all six languages in one object. */
export type LanguageEntry = "ptBR" | "en" | "es" | "ja" | "zhCN" | "ru";

export type KeyedTable = Readonly<Record<LanguageEntry, Dictionary>>;
