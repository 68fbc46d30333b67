import type { Dictionary, KeyedTable } from "../types";
import { JA_UPDATE } from "./update.ja";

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
  zhCN: {
    "appUpdate.title": "更新",
    "appUpdate.titleVersion": "更新 {{version}}",
    "appUpdate.downloading": "正在后台下载：{{percent}}%",
    "appUpdate.ready": "已就绪。点击以重启并更新。",
    "appUpdate.blocked": "请先完成当前步骤再更新。",
    "appUpdate.installing": "正在安装...",
  },
  ru: {
    "appUpdate.title": "Обновление",
    "appUpdate.titleVersion": "Обновление {{version}}",
    "appUpdate.downloading": "Загрузка в фоне: {{percent}}%",
    "appUpdate.ready": "Готово. Нажмите, чтобы перезапустить и обновить.",
    "appUpdate.blocked": "Завершите текущий шаг перед обновлением.",
    "appUpdate.installing": "Установка...",
  },
};
