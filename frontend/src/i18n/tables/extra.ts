import type { KeyedTable } from "../types";

// Keys the page looks up beyond the shared catalogue: the error screen's reload button, the folder
// toggle of the event tree and the note on a plan already applied directly.
export const PAGE_EXTRA_TRANSLATIONS: KeyedTable = {
  ptBR: {
    "app.reload": "Recarregar",
    "modForm.expandFolder": "Abrir pasta",
    "modForm.collapseFolder": "Fechar pasta",
    "fmodMigration.plan.appliedDirect":
      "Este plano já foi aplicado direto no projeto novo, que mudou desde a leitura. Atualize o plano para migrar de novo.",
  },
  en: {
    "app.reload": "Reload",
    "modForm.expandFolder": "Expand folder",
    "modForm.collapseFolder": "Collapse folder",
    "fmodMigration.plan.appliedDirect":
      "This plan was applied directly to the new project, which has changed since it was read. Update the plan to migrate again.",
  },
  es: {
    "app.reload": "Recargar",
    "modForm.expandFolder": "Expandir carpeta",
    "modForm.collapseFolder": "Contraer carpeta",
    "fmodMigration.plan.appliedDirect":
      "Este plan ya se aplicó directamente al proyecto nuevo, que cambió desde que se leyó. Actualiza el plan para migrar de nuevo.",
  },
  ja: {
    "app.reload": "再読み込み",
    "modForm.expandFolder": "フォルダーを展開",
    "modForm.collapseFolder": "フォルダーを折りたたむ",
    "fmodMigration.plan.appliedDirect":
      "このプランは新しいプロジェクトに直接適用済みで、プロジェクトは読み込み後に変わりました。もう一度移行するにはプランを更新してください。",
  },
  zhCN: {
    "app.reload": "重新加载",
    "modForm.expandFolder": "展开文件夹",
    "modForm.collapseFolder": "折叠文件夹",
    "fmodMigration.plan.appliedDirect": "此计划已直接应用到新项目，新项目在读取后已更改。要再次迁移，请更新计划。",
  },
  ru: {
    "app.reload": "Перезагрузить",
    "modForm.expandFolder": "Развернуть папку",
    "modForm.collapseFolder": "Свернуть папку",
    "fmodMigration.plan.appliedDirect":
      "Этот план уже применён напрямую к новому проекту, и проект изменился после чтения. Обновите план, чтобы перенести снова.",
  },
};
