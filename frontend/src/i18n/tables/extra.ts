import type { KeyedTable } from "../types";

// Keys the page looks up beyond the shared catalogue: the error screen's reload button and the
// folder toggle of the event tree.
export const PAGE_EXTRA_TRANSLATIONS: KeyedTable = {
  ptBR: { "app.reload": "Recarregar", "modForm.expandFolder": "Abrir pasta", "modForm.collapseFolder": "Fechar pasta" },
  en: { "app.reload": "Reload", "modForm.expandFolder": "Expand folder", "modForm.collapseFolder": "Collapse folder" },
  es: { "app.reload": "Recargar", "modForm.expandFolder": "Expandir carpeta", "modForm.collapseFolder": "Contraer carpeta" },
  ja: { "app.reload": "再読み込み", "modForm.expandFolder": "フォルダーを展開", "modForm.collapseFolder": "フォルダーを折りたたむ" },
  zhCN: { "app.reload": "重新加载", "modForm.expandFolder": "展开文件夹", "modForm.collapseFolder": "折叠文件夹" },
  ru: { "app.reload": "Перезагрузить", "modForm.expandFolder": "Развернуть папку", "modForm.collapseFolder": "Свернуть папку" },
};
