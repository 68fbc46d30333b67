import type { Dictionary } from "../types";

export const ES_MODE: Dictionary = {
  "fmodMigration.choices.title": "Elegir evento por evento",
  "fmodMigration.choices.search": "Buscar evento",
  "fmodMigration.choices.count": "Van {{selected}} de {{total}} eventos",
  "fmodMigration.choices.none": "No se encontró ningún evento",
  "fmodMigration.choices.stale": "Las elecciones cambiaron. Actualiza el plan para migrar.",
  "fmodMigration.choices.update": "Actualizar plan",
  "fmodMigration.kinds.title": "Tipos de cambio",
  "fmodMigration.kinds.events": "Eventos y audio",
  "fmodMigration.kinds.objects": "Preajustes, parámetros y buses",
  "fmodMigration.kinds.note": "Lo que usa un evento migrado viene con él de todos modos.",
  "fmodMigration.leftBehind.title": "Quedó fuera",
  "fmodMigration.leftBehind.allCame": "Todo lo que cambiaste se migró.",
  "fmodMigration.leftBehind.kind.Event": "Evento",
  "fmodMigration.leftBehind.kind.EffectPreset": "Preajuste de efecto",
  "fmodMigration.leftBehind.kind.ParameterPreset": "Parámetro",
  "fmodMigration.leftBehind.kind.Group": "Bus de grupo",
  "fmodMigration.leftBehind.kind.Return": "Bus de retorno",
  "fmodMigration.leftBehind.kind.VCA": "VCA",
  "fmodMigration.leftBehind.kind.Snapshot": "Instantánea",
  "fmodMigration.leftBehind.kind.Bank": "Banco",
  "fmodMigration.leftBehind.kind.AudioTable": "Línea de diálogo",
  "fmodMigration.leftBehind.kind.other": "Archivo del proyecto",
  "fmodMigration.leftBehind.reason.kept_new":
    "El proyecto nuevo tiene su propia versión, que se mantuvo. Tu edición no se migró.",
  "fmodMigration.leftBehind.reason.needs_missing": "Necesita algo que el proyecto nuevo no tiene: {{names}}.",
  "fmodMigration.leftBehind.reason.not_written":
    "Está en una lista del proyecto que la migración no escribe. Rehazlo a mano en el proyecto migrado.",
  "fmodMigration.leftBehind.reason.moved":
    "El proyecto nuevo tiene este evento con otro nombre o en otra carpeta. Se quedó como está allí.",
  "fmodMigration.leftBehind.reason.without_automation":
    "Se migró sin las pistas de automatización que el preajuste del proyecto nuevo ya no tiene: {{names}}.",
  "fmodMigration.leftBehind.reason.kept_routing":
    "Se migró con el enrutamiento del proyecto nuevo: tu bus necesita algo que allí no existe ({{names}}).",
  "fmodMigration.leftBehind.reason.no_table": "Ninguna AudioTable del proyecto nuevo lee la carpeta de esta línea.",
  "fmodMigration.leftBehind.reason.other_format": "El proyecto nuevo tiene esta línea en otro formato de audio.",
  "fmodMigration.leftBehind.replace": "Llevar mi versión",
  "fmodMigration.leftBehind.replaceNote":
    "Tu versión ocupa el lugar de la del proyecto nuevo, y los eventos de Gaijin que usan este objeto pasan a usar la tuya.",
  "fmodMigration.leftBehind.canReplaceHint": "En el modo avanzado puedes llevar tu versión.",
  "fmodMigration.leftBehind.more": "{{count}} más en el manifest.",
  "fmodMigration.mode.title": "Cómo migrar",
  "fmodMigration.mode.advancedNote":
    "Eliges qué llevar y qué eventos, revisas el plan y decides elemento por elemento antes de aplicar.",
  "fmodMigration.mode.simple": "Sencillo",
  "fmodMigration.mode.advanced": "Avanzado",
  "fmodMigration.reference.automation": "automatización",
  "fmodMigration.reference.audio": "archivo de audio",
  "fmodMigration.reference.bank": "banco",
  "fmodMigration.reference.commandTarget": "destino de comando",
  "fmodMigration.reference.effect": "efecto",
  "fmodMigration.reference.event": "evento",
  "fmodMigration.reference.folder": "carpeta",
  "fmodMigration.reference.output": "bus de salida",
  "fmodMigration.reference.parameter": "parámetro",
  "fmodMigration.reference.preset": "preajuste",
  "fmodMigration.reference.snapshot": "instantánea",
  "fmodMigration.simple.promise":
    "Lleva lo que creaste o editaste en el proyecto antiguo. Lo que nunca tocaste queda como lo tiene el proyecto nuevo, con las actualizaciones de Gaijin.",
  "fmodMigration.simple.copyNote": "Los dos proyectos quedan intactos: el resultado es una copia.",
  "fmodMigration.simple.migrate": "Migrar",
  "fmodMigration.simple.migrating": "Migrando",
  "fmodMigration.simple.came": "Se migraron {{events}} eventos y {{audio}} archivos de audio tuyos ({{size}}).",
  "fmodMigration.simple.noBaseline":
    "No se pudo saber qué cambiaste en este proyecto: sus archivos no llevan la fecha de una única descarga. En el modo avanzado eliges qué llevar.",
  "fmodMigration.simple.nothingToBring":
    "Nada de lo que cambiaste difiere de lo que ya tiene el proyecto nuevo. No hay nada que migrar.",
  "fmodMigration.source.nestedEvent": "evento anidado",
  "fmodMigration.source.replacingObject": "tu versión",
  "fmodMigration.source.changedLine": "línea cambiada",
};
