import type { Dictionary, KeyedTable } from "../types";
import { ES_MODE } from "./mode.es";
import { JA_MODE } from "./mode.ja";
import { RU_MODE } from "./mode.ru";
import { ZH_CN_MODE } from "./mode.zhCN";

const PT_BR_MODE: Dictionary = {
  "fmodMigration.choices.title": "Escolher evento por evento",
  "fmodMigration.choices.search": "Buscar evento",
  "fmodMigration.choices.count": "{{selected}} de {{total}} eventos vão",
  "fmodMigration.choices.none": "Nenhum evento encontrado",
  "fmodMigration.choices.stale": "As escolhas mudaram. Atualize o plano para migrar.",
  "fmodMigration.choices.update": "Atualizar plano",
  "fmodMigration.kinds.title": "Tipos de mudança",
  "fmodMigration.kinds.events": "Eventos e áudio",
  "fmodMigration.kinds.objects": "Presets, parâmetros e buses",
  "fmodMigration.kinds.note": "O que um evento levado usa vem com ele de qualquer forma.",
  "fmodMigration.leftBehind.title": "Ficou de fora",
  "fmodMigration.leftBehind.allCame": "Tudo o que você mudou veio.",
  "fmodMigration.leftBehind.kind.Event": "Evento",
  "fmodMigration.leftBehind.kind.EffectPreset": "Preset de efeito",
  "fmodMigration.leftBehind.kind.ParameterPreset": "Parâmetro",
  "fmodMigration.leftBehind.kind.Group": "Bus",
  "fmodMigration.leftBehind.kind.Return": "Return",
  "fmodMigration.leftBehind.kind.VCA": "VCA",
  "fmodMigration.leftBehind.kind.Snapshot": "Snapshot",
  "fmodMigration.leftBehind.kind.Bank": "Bank",
  "fmodMigration.leftBehind.kind.AudioTable": "Fala",
  "fmodMigration.leftBehind.kind.other": "Arquivo do projeto",
  "fmodMigration.leftBehind.reason.kept_new": "O projeto novo tem a versão dele, que ficou. A sua edição não veio.",
  "fmodMigration.leftBehind.reason.needs_missing": "Precisa de algo que o projeto novo não tem: {{names}}.",
  "fmodMigration.leftBehind.reason.not_written":
    "Fica numa lista do projeto que a migração não escreve. Refaça à mão no projeto migrado.",
  "fmodMigration.leftBehind.reason.moved":
    "O projeto novo tem esse evento com outro nome ou em outra pasta. Ele ficou como está lá.",
  "fmodMigration.leftBehind.reason.without_automation":
    "Veio, sem as faixas de automação que o preset do projeto novo não tem mais: {{names}}.",
  "fmodMigration.leftBehind.reason.kept_routing":
    "Veio com o roteamento do projeto novo: o seu bus precisa de algo que não existe lá ({{names}}).",
  "fmodMigration.leftBehind.reason.no_table": "Nenhuma AudioTable do projeto novo lê a pasta dessa fala.",
  "fmodMigration.leftBehind.reason.other_format": "O projeto novo tem essa fala em outro formato de áudio.",
  "fmodMigration.leftBehind.replace": "Levar a minha versão",
  "fmodMigration.leftBehind.replaceNote":
    "A sua versão entra no lugar da do projeto novo, e os eventos da Gaijin que usam esse objeto passam a usar a sua.",
  "fmodMigration.leftBehind.canReplaceHint": "No modo avançado dá para levar a sua versão.",
  "fmodMigration.leftBehind.more": "Mais {{count}} no manifest.",
  "fmodMigration.mode.title": "Como migrar",
  "fmodMigration.mode.advancedNote":
    "Você escolhe o que levar e quais eventos, confere o plano e decide item por item antes de aplicar.",
  "fmodMigration.mode.simple": "Simples",
  "fmodMigration.mode.advanced": "Avançado",
  "fmodMigration.reference.automation": "automação",
  "fmodMigration.reference.audio": "áudio",
  "fmodMigration.reference.bank": "bank",
  "fmodMigration.reference.commandTarget": "alvo de comando",
  "fmodMigration.reference.effect": "efeito",
  "fmodMigration.reference.event": "evento",
  "fmodMigration.reference.folder": "pasta",
  "fmodMigration.reference.output": "bus de saída",
  "fmodMigration.reference.parameter": "parâmetro",
  "fmodMigration.reference.preset": "preset",
  "fmodMigration.reference.snapshot": "snapshot",
  "fmodMigration.simple.promise":
    "Leva o que você criou ou editou no projeto antigo. O que você não mexeu fica como o projeto novo tem, com as atualizações da Gaijin.",
  "fmodMigration.simple.copyNote": "Os dois projetos ficam intactos: o resultado é uma cópia.",
  "fmodMigration.simple.migrate": "Migrar",
  "fmodMigration.simple.migrating": "Migrando",
  "fmodMigration.simple.came": "Vieram {{events}} eventos e {{audio}} áudios seus ({{size}}).",
  "fmodMigration.simple.noBaseline":
    "Não deu para saber o que você mudou neste projeto: os arquivos dele não têm a data de um único download. No modo avançado você escolhe o que levar.",
  "fmodMigration.simple.nothingToBring":
    "Nada do que você mudou é diferente do que o projeto novo já tem. Não há o que migrar.",
  "fmodMigration.source.nestedEvent": "evento aninhado",
  "fmodMigration.source.replacingObject": "sua versão",
  "fmodMigration.source.changedLine": "fala trocada",
};

const EN_MODE: Dictionary = {
  "fmodMigration.choices.title": "Choose event by event",
  "fmodMigration.choices.search": "Search event",
  "fmodMigration.choices.count": "{{selected}} of {{total}} events go",
  "fmodMigration.choices.none": "No event found",
  "fmodMigration.choices.stale": "The choices changed. Update the plan to migrate.",
  "fmodMigration.choices.update": "Update plan",
  "fmodMigration.kinds.title": "Kinds of change",
  "fmodMigration.kinds.events": "Events and audio",
  "fmodMigration.kinds.objects": "Presets, parameters and buses",
  "fmodMigration.kinds.note": "Anything a migrated event uses comes along with it anyway.",
  "fmodMigration.leftBehind.title": "Left behind",
  "fmodMigration.leftBehind.allCame": "Everything you changed came along.",
  "fmodMigration.leftBehind.kind.Event": "Event",
  "fmodMigration.leftBehind.kind.EffectPreset": "Effect preset",
  "fmodMigration.leftBehind.kind.ParameterPreset": "Parameter",
  "fmodMigration.leftBehind.kind.Group": "Bus",
  "fmodMigration.leftBehind.kind.Return": "Return",
  "fmodMigration.leftBehind.kind.VCA": "VCA",
  "fmodMigration.leftBehind.kind.Snapshot": "Snapshot",
  "fmodMigration.leftBehind.kind.Bank": "Bank",
  "fmodMigration.leftBehind.kind.AudioTable": "Dialog line",
  "fmodMigration.leftBehind.kind.other": "Project file",
  "fmodMigration.leftBehind.reason.kept_new":
    "The new project has its own version, which was kept. Your edit did not come along.",
  "fmodMigration.leftBehind.reason.needs_missing": "It needs something the new project does not have: {{names}}.",
  "fmodMigration.leftBehind.reason.not_written":
    "It lives in a project list that the migration does not write. Redo it by hand in the migrated project.",
  "fmodMigration.leftBehind.reason.moved":
    "The new project has this event under another name or folder. It stayed as it is there.",
  "fmodMigration.leftBehind.reason.without_automation":
    "It came along without the automation tracks that the new project's preset no longer has: {{names}}.",
  "fmodMigration.leftBehind.reason.kept_routing":
    "It came with the new project's routing: your bus needs something that is not there ({{names}}).",
  "fmodMigration.leftBehind.reason.no_table": "No AudioTable of the new project reads this line's folder.",
  "fmodMigration.leftBehind.reason.other_format": "The new project has this line in another audio format.",
  "fmodMigration.leftBehind.replace": "Bring my version",
  "fmodMigration.leftBehind.replaceNote":
    "Your version takes the place of the new project's, and Gaijin's events that use this object start using yours.",
  "fmodMigration.leftBehind.canReplaceHint": "In advanced mode you can bring your version.",
  "fmodMigration.leftBehind.more": "{{count}} more in the manifest.",
  "fmodMigration.mode.title": "How to migrate",
  "fmodMigration.mode.advancedNote":
    "You choose what to bring and which events, check the plan and decide item by item before applying.",
  "fmodMigration.mode.simple": "Simple",
  "fmodMigration.mode.advanced": "Advanced",
  "fmodMigration.reference.automation": "automation",
  "fmodMigration.reference.audio": "audio file",
  "fmodMigration.reference.bank": "bank",
  "fmodMigration.reference.commandTarget": "command target",
  "fmodMigration.reference.effect": "effect",
  "fmodMigration.reference.event": "event",
  "fmodMigration.reference.folder": "folder",
  "fmodMigration.reference.output": "output bus",
  "fmodMigration.reference.parameter": "parameter",
  "fmodMigration.reference.preset": "preset",
  "fmodMigration.reference.snapshot": "snapshot",
  "fmodMigration.simple.promise":
    "Brings what you made or edited in the old project. What you never touched stays as the new project has it, with Gaijin's updates.",
  "fmodMigration.simple.copyNote": "Both projects stay untouched: the result is a copy.",
  "fmodMigration.simple.migrate": "Migrate",
  "fmodMigration.simple.migrating": "Migrating",
  "fmodMigration.simple.came": "{{events}} events and {{audio}} audio files of yours came along ({{size}}).",
  "fmodMigration.simple.noBaseline":
    "Could not tell what you changed in this project: its files do not carry the date of one single download. In advanced mode you choose what to bring.",
  "fmodMigration.simple.nothingToBring":
    "Nothing you changed differs from what the new project already has. There is nothing to migrate.",
  "fmodMigration.source.nestedEvent": "nested event",
  "fmodMigration.source.replacingObject": "your version",
  "fmodMigration.source.changedLine": "replaced line",
};

export const MODE_TRANSLATIONS: KeyedTable = {
  ptBR: PT_BR_MODE,
  en: EN_MODE,
  es: ES_MODE,
  ja: JA_MODE,
  zhCN: ZH_CN_MODE,
  ru: RU_MODE,
};
