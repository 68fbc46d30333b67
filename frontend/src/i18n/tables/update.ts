import type { Dictionary, KeyedTable } from "../types";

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
  // English wording until these languages' own texts are written.
  es: { ...EN_UPDATE },
  ja: { ...EN_UPDATE },
  zhCN: { ...EN_UPDATE },
  ru: { ...EN_UPDATE },
};
