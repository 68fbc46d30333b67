import { describe, expect, it } from "vitest";
import { ENGINE_MESSAGE_KEYS, translateEngineMessage, translateReferenceList } from "../../src/engine-text/messages";
import { leftBehindKindKey, skipCodeKey, sourceKindKey, strategyKey, riskKey } from "../../src/engine-text/labels";
import { LOCALE_LOADERS, lookup } from "../../src/i18n/dictionary";
import type { Translate } from "../../src/i18n";

const en = await LOCALE_LOADERS.en();
const t: Translate = (key, params) => lookup(en, key, params);

describe("translateEngineMessage", () => {
  it("maps every exact engine text, trimmed, to its own English text", () => {
    for (const [message, key] of Object.entries(ENGINE_MESSAGE_KEYS)) {
      const shown = translateEngineMessage(t, `  ${message}\n`);
      expect(shown, message).toBe(en[key]);
      expect(shown, message).not.toBe(message);
    }
  });

  it.each([
    ["blocked path", "Caminho fora do projeto bloqueado:  C:/x/../y ", "Path outside the project blocked: C:/x/../y"],
    // trimming takes the blank after the colon, so the prefix alone matches nothing
    ["blocked path, empty", "Caminho fora do projeto bloqueado: ", "Caminho fora do projeto bloqueado:"],
    ["blocked path of blanks", "Caminho fora do projeto bloqueado:  \n x", "Path outside the project blocked: x"],
    ["studio not found", "FMOD Studio 2.02.07 nao encontrado.", "FMOD Studio 2.02.07 not found."],
    ["studio not found without version", "FMOD Studio  nao encontrado.", "FMOD Studio  nao encontrado."],
    ["studio not found across lines", "FMOD Studio 2\n3 nao encontrado.", "FMOD Studio 2\n3 nao encontrado."],
    [
      "studio closed, no detail",
      "O FMOD Studio fechou sem terminar a verificacao.",
      "FMOD Studio closed before the check finished.",
    ],
    [
      "studio closed with its last line",
      "O FMOD Studio fechou sem terminar a verificacao. exit 3",
      "FMOD Studio closed before the check finished. exit 3",
    ],
    ["file exists", "Metadata/Event/{a}.xml: o arquivo ja existe.", "Metadata/Event/{a}.xml: the file already exists."],
    [
      "references missing",
      'O evento antigo aponta para objetos que nao existem no projeto novo (output "Master Bus", parameters "RPM", folder).',
      'The old event points to objects the new project does not have (output bus "Master Bus", parameter "RPM", folder).',
    ],
    [
      "created references missing",
      'O evento criado por voce aponta para objetos que nao existem no projeto novo (mixer "A").',
      'The event you created points to objects the new project does not have (mixer "A").',
    ],
    [
      "automation left out keeps its names",
      'O evento foi migrado sem as faixas de automacao que o preset do projeto novo nao tem mais (output "X").',
      'The event was migrated without the automation tracks that the new project\'s preset no longer has (output "X").',
    ],
    [
      "copy of a project with an interrupted direct apply",
      "O projeto novo tem uma aplicacao direta interrompida. Faca uma aplicacao direta nele para restaura-lo antes de copiar: /p/new/kwelb-fmod-migration-backups/S",
      "The new project holds an interrupted direct apply. Run a direct apply on it to restore it before copying: /p/new/kwelb-fmod-migration-backups/S",
    ],
    [
      "copy folder left after a failure, its message translated too",
      "/p/a.wav: o arquivo ja existe. A pasta da copia ficou em: /out/kwelb-fmod-migration-partial-0123456789abcdef",
      "/p/a.wav: the file already exists. The copy's folder was left at: /out/kwelb-fmod-migration-partial-0123456789abcdef",
    ],
    [
      "copy folder left after a system error",
      "/out/x/a.wav: No space left on device A pasta da copia ficou em: /out/kwelb-fmod-migration-partial-0123456789abcdef",
      "/out/x/a.wav: No space left on device The copy's folder was left at: /out/kwelb-fmod-migration-partial-0123456789abcdef",
      "restore stopped by files changed since",
      "Uma aplicacao direta anterior foi interrompida e estes arquivos mudaram depois dela: Metadata/Event/{a}.xml; Assets/b. c.wav. Nada foi restaurado nem apagado. Confira esses arquivos e apague o registro /p q/kwelb-fmod-migration-backups/S/kwelb-fmod-migration-undo.json para aplicar de novo.",
      "An earlier direct apply was interrupted, and these files changed after it: Metadata/Event/{a}.xml; Assets/b. c.wav. Nothing was restored or deleted. Check these files, then delete the record /p q/kwelb-fmod-migration-backups/S/kwelb-fmod-migration-undo.json to apply again.",
    ],
    [
      "restore refused, record of another project",
      "Uma aplicacao direta anterior foi interrompida, mas o registro dela nao corresponde a este projeto: /home/x/proj. Nada foi restaurado nem apagado. Confira o projeto e apague o registro /p/u.json para aplicar de novo.",
      "An earlier direct apply was interrupted, but its record does not match this project: /home/x/proj. Nothing was restored or deleted. Check the project, then delete the record /p/u.json to apply again.",
    ],
    [
      "restore refused, record of an older version",
      "Uma aplicacao direta anterior foi interrompida, mas o registro dela e de uma versao antiga e nao diz o que foi escrito. Nada foi restaurado nem apagado. Confira o projeto e apague o registro /p/u.json para aplicar de novo.",
      "An earlier direct apply was interrupted, but its record comes from an older version and does not say what was written. Nothing was restored or deleted. Check the project, then delete the record /p/u.json to apply again.",
    ],
    [
      "restore failed",
      "Uma aplicacao direta anterior foi interrompida e o projeto nao pode ser restaurado: /p/u.json: Permission denied",
      "An earlier direct apply was interrupted and the project could not be restored: /p/u.json: Permission denied",
    ],
    [
      "failed apply, project restored, its error translated too",
      "Caminho fora do projeto bloqueado: Assets/x.wav O projeto foi restaurado a partir do backup.",
      "Path outside the project blocked: Assets/x.wav The project was restored from the backup.",
    ],
    [
      "failed apply, restore failed",
      "/p/a.wav: No space left on device A restauracao a partir do backup falhou: /p/b.wav: Permission denied",
      "/p/a.wav: No space left on device Restoring from the backup failed: /p/b.wav: Permission denied",
    ],
    [
      "direct apply failed and the project was restored, its message translated too",
      "Caminho fora do projeto bloqueado: /p/x O projeto foi restaurado a partir do backup.",
      "Path outside the project blocked: /p/x The project was restored from the backup.",
    ],
    [
      "direct apply failed and the restore failed too, with its reason",
      "/p/new/a.wav: o arquivo ja existe. A restauracao a partir do backup falhou: /p/new/b.wav: Permission denied",
      "/p/new/a.wav: the file already exists. Restoring from the backup failed: /p/new/b.wav: Permission denied",
    ],
    [
      "an interrupted direct apply that could not be restored",
      "Uma aplicacao direta anterior foi interrompida e o projeto nao pode ser restaurado: /p/new/x.xml: No such file or directory",
      "An earlier direct apply was interrupted and the project could not be restored: /p/new/x.xml: No such file or directory",
    ],
    ["unknown text stays as it came", "  Algo novo do motor. ", "Algo novo do motor."],
    ["missing message", undefined, ""],
  ])("%s", (_name, message, expected) => {
    expect(translateEngineMessage(t, message)).toBe(expected);
  });

  it("never treats a message as markup", () => {
    const message = 'Caminho fora do projeto bloqueado: <img src=x onerror="alert(1)">';
    expect(translateEngineMessage(t, message)).toBe('Path outside the project blocked: <img src=x onerror="alert(1)">');
  });
});

describe("translateReferenceList", () => {
  it.each([
    ['event "A, B"', 'event "A, B"'],
    ['event "A, B", folder', 'event "A, B", folder'],
    ['event "A", preset "P", snapshots', 'event "A", preset "P", snapshot'],
    ["audioFile, automator, banks, commandTarget, effects", "audio file, automation, bank, command target, effect"],
    ['mixer "M"', 'mixer "M"'],
  ])("%s", (names, expected) => {
    expect(translateReferenceList(t, names)).toBe(expected);
  });
});

describe("code labels", () => {
  it.each([
    [strategyKey, "audio_table_migration_candidate", "fmodMigration.strategy.audioTable"],
    [strategyKey, "preserve_target_programmer_no_keys", "fmodMigration.strategy.reviewKeys"],
    [strategyKey, "something_new", "fmodMigration.strategy.unknown"],
    [strategyKey, "constructor", "fmodMigration.strategy.unknown"],
    [sourceKindKey, "donor_replacing_object", "fmodMigration.source.replacingObject"],
    [sourceKindKey, "toString", "fmodMigration.source.unknown"],
    [skipCodeKey, "automation_left_out", "fmodMigration.skip.automationLeftOut"],
    [skipCodeKey, "unchanged", "fmodMigration.skip.unknown"],
    [skipCodeKey, "event_transplant_unsafe", "fmodMigration.skip.transplantUnsafe"],
    [leftBehindKindKey, "AudioTable", "fmodMigration.leftBehind.kind.AudioTable"],
    [leftBehindKindKey, "MixerStrip", "fmodMigration.leftBehind.kind.other"],
    [riskKey, "high", "fmodMigration.risk.high"],
  ])("%o %s gives %s", (fn, code, key) => {
    expect(fn(code)).toBe(key);
  });

  it("shows an unknown risk as its key and an unknown kind as Project file", () => {
    expect(t(riskKey("extreme"))).toBe("fmodMigration.risk.extreme");
    expect(t(leftBehindKindKey("Mixer"))).toBe("Project file");
  });
});
