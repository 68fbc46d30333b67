import { MANUAL_EN } from "./en";
import { MANUAL_PT_BR } from "./ptBR";
import { MANUAL_ES } from "./es";
import { MANUAL_JA } from "./ja";
import { MANUAL_ZH_CN } from "./zhCN";
import { MANUAL_RU } from "./ru";
import type { ManualRecord } from "./types";

/** A language without its own record shows the English manual. */
export const MANUAL_CONTENT: Readonly<Record<string, ManualRecord>> = {
  "pt-BR": MANUAL_PT_BR,
  en: MANUAL_EN,
  es: MANUAL_ES,
  ja: MANUAL_JA,
  "zh-CN": MANUAL_ZH_CN,
  ru: MANUAL_RU,
};
