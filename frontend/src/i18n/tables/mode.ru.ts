import type { Dictionary } from "../types";

// Counts stand after a colon or a dash ("Событий: 5"), so one text reads right for every number.
export const RU_MODE: Dictionary = {
  "fmodMigration.choices.title": "Выбрать по событиям",
  "fmodMigration.choices.search": "Поиск события",
  "fmodMigration.choices.count": "Переносится: {{selected}} из {{total}}",
  "fmodMigration.choices.none": "События не найдены",
  "fmodMigration.choices.stale": "Выбор изменился. Обновите план, чтобы перенести.",
  "fmodMigration.choices.update": "Обновить план",
  "fmodMigration.kinds.title": "Виды изменений",
  "fmodMigration.kinds.events": "События и аудио",
  "fmodMigration.kinds.objects": "Пресеты, параметры и шины",
  "fmodMigration.kinds.note": "Всё, что использует перенесённое событие, переносится вместе с ним в любом случае.",
  "fmodMigration.leftBehind.title": "Не перенесено",
  "fmodMigration.leftBehind.allCame": "Всё, что вы изменили, перенесено.",
  "fmodMigration.leftBehind.kind.Event": "Событие",
  "fmodMigration.leftBehind.kind.EffectPreset": "Пресет эффекта",
  "fmodMigration.leftBehind.kind.ParameterPreset": "Параметр",
  "fmodMigration.leftBehind.kind.Group": "Шина",
  "fmodMigration.leftBehind.kind.Return": "Возвратная шина",
  "fmodMigration.leftBehind.kind.VCA": "VCA",
  "fmodMigration.leftBehind.kind.Snapshot": "Снапшот",
  "fmodMigration.leftBehind.kind.Bank": "Банк",
  "fmodMigration.leftBehind.kind.AudioTable": "Реплика",
  "fmodMigration.leftBehind.kind.other": "Файл проекта",
  "fmodMigration.leftBehind.reason.kept_new":
    "В новом проекте есть своя версия, и она сохранена. Ваша правка не перенесена.",
  "fmodMigration.leftBehind.reason.needs_missing": "Нужно то, чего нет в новом проекте: {{names}}.",
  "fmodMigration.leftBehind.reason.not_written":
    "Находится в списке проекта, который перенос не записывает. Повторите это вручную в перенесённом проекте.",
  "fmodMigration.leftBehind.reason.moved":
    "В новом проекте это событие под другим именем или в другой папке. Оно осталось таким, как там.",
  "fmodMigration.leftBehind.reason.without_automation":
    "Перенесено без дорожек автоматизации, которых больше нет в пресете нового проекта: {{names}}.",
  "fmodMigration.leftBehind.reason.kept_routing":
    "Перенесено с маршрутизацией нового проекта: вашей шине нужно то, чего там нет ({{names}}).",
  "fmodMigration.leftBehind.reason.no_table": "Ни одна AudioTable нового проекта не читает папку этой реплики.",
  "fmodMigration.leftBehind.reason.other_format": "В новом проекте эта реплика в другом аудиоформате.",
  "fmodMigration.leftBehind.replace": "Взять мою версию",
  "fmodMigration.leftBehind.replaceNote":
    "Ваша версия заменит версию нового проекта, и события Gaijin, которые используют этот объект, начнут использовать вашу.",
  "fmodMigration.leftBehind.canReplaceHint": "В расширенном режиме можно взять вашу версию.",
  "fmodMigration.leftBehind.more": "Ещё {{count}} — в манифесте.",
  "fmodMigration.mode.title": "Как переносить",
  "fmodMigration.mode.advancedNote":
    "Вы выбираете, что и какие события переносить, проверяете план и решаете по каждому пункту перед применением.",
  "fmodMigration.mode.simple": "Простой",
  "fmodMigration.mode.advanced": "Расширенный",
  "fmodMigration.reference.automation": "автоматизация",
  "fmodMigration.reference.audio": "аудиофайл",
  "fmodMigration.reference.bank": "банк",
  "fmodMigration.reference.commandTarget": "цель команды",
  "fmodMigration.reference.effect": "эффект",
  "fmodMigration.reference.event": "событие",
  "fmodMigration.reference.folder": "папка",
  "fmodMigration.reference.output": "выходная шина",
  "fmodMigration.reference.parameter": "параметр",
  "fmodMigration.reference.preset": "пресет",
  "fmodMigration.reference.snapshot": "снапшот",
  "fmodMigration.simple.promise":
    "Переносит то, что вы создали или изменили в старом проекте. То, что вы не трогали, остаётся как в новом проекте, с обновлениями Gaijin.",
  "fmodMigration.simple.copyNote": "Оба проекта остаются нетронутыми: результат — это копия.",
  "fmodMigration.simple.migrate": "Перенести",
  "fmodMigration.simple.migrating": "Перенос",
  "fmodMigration.simple.came": "Перенесено ваших событий: {{events}}, аудиофайлов: {{audio}} ({{size}}).",
  "fmodMigration.simple.noBaseline":
    "Не удалось понять, что вы изменили в этом проекте: у его файлов нет даты одной общей загрузки. В расширенном режиме вы сами выбираете, что переносить.",
  "fmodMigration.simple.nothingToBring":
    "Ничто из ваших изменений не отличается от того, что уже есть в новом проекте. Переносить нечего.",
  "fmodMigration.source.nestedEvent": "вложенное событие",
  "fmodMigration.source.replacingObject": "ваша версия",
  "fmodMigration.source.changedLine": "заменённая реплика",
};
