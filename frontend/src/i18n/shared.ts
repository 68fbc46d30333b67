// The tables that the main module carries for every language and that the locale modules import
// from it to build their dictionaries.
export {
  EN_ENGINE_TRANSLATIONS,
  ES_ENGINE_TRANSLATIONS,
  JA_ENGINE_TRANSLATIONS,
  ZH_CN_ENGINE_TRANSLATIONS,
  RU_ENGINE_TRANSLATIONS,
} from "./tables/engine";
export { MODE_TRANSLATIONS } from "./tables/mode";
export { APP_UPDATE_TRANSLATIONS } from "./tables/update";
export { PAGE_EXTRA_TRANSLATIONS } from "./tables/extra";
