import type { Dictionary, KeyedTable } from "../types";
import { JA_UPDATE } from "./update.ja";
import { ZH_CN_UPDATE } from "./update.zhCN";

const EN_UPDATE: Dictionary = {
  "appUpdate.title": "Update",
  "appUpdate.titleVersion": "Update {{version}}",
  "appUpdate.downloading": "Downloading in the background: {{percent}}%",
  "appUpdate.ready": "Ready. Click to restart and update.",
  "appUpdate.blocked": "Finish the current step before updating.",
  "appUpdate.installing": "Installing...",
};

export const APP_UPDATE_TRANSLATIONS: KeyedTable = {
  ptBR: {
    "appUpdate.title": "Atualização",
    "appUpdate.titleVersion": "Atualização {{version}}",
    "appUpdate.downloading": "Baixando em segundo plano: {{percent}}%",
    "appUpdate.ready": "Pronta. Clique para reiniciar e atualizar.",
    "appUpdate.blocked": "Termine a etapa atual antes de atualizar.",
    "appUpdate.installing": "Instalando...",
  },
  en: EN_UPDATE,
  es: {
    "appUpdate.title": "Actualización",
    "appUpdate.titleVersion": "Actualización {{version}}",
    "appUpdate.downloading": "Descargando en segundo plano: {{percent}}%",
    "appUpdate.ready": "Lista. Haz clic para reiniciar y actualizar.",
    "appUpdate.blocked": "Termina el paso actual antes de actualizar.",
    "appUpdate.installing": "Instalando...",
  },
  ja: JA_UPDATE,
  zhCN: ZH_CN_UPDATE,
  ru: {
    "appUpdate.title": "Обновление",
    "appUpdate.titleVersion": "Обновление {{version}}",
    "appUpdate.downloading": "Загрузка в фоне: {{percent}}%",
    "appUpdate.ready": "Готово. Нажмите, чтобы перезапустить и обновить.",
    "appUpdate.blocked": "Завершите текущий шаг перед обновлением.",
    "appUpdate.installing": "Установка...",
  },
};
