import type { Translate } from "../i18n";
import { REFERENCE_WORDS } from "./labels";

/** Exact engine texts (after trimming) and the key that replaces each. */
export const ENGINE_MESSAGE_KEYS: Readonly<Record<string, string>> = {
  "Os projetos mudaram desde a leitura. Carregue os projetos de novo.": "fmodMigration.engine.projectsChanged",
  "Falha ao analisar projeto FMOD.": "fmodMigration.engine.analyzeFailed",
  "Inventarios do alvo e doador sao obrigatorios para comparar.": "fmodMigration.engine.compareNeedsBoth",
  "Falha ao comparar projetos FMOD.": "fmodMigration.error.compare",
  "Inventarios do alvo e doador sao obrigatorios para criar o plano.": "fmodMigration.engine.planNeedsBoth",
  "Falha ao criar plano de migracao FMOD.": "fmodMigration.error.plan",
  "Falha ao aplicar migracao FMOD.": "fmodMigration.error.apply",
  "Falha ao verificar no FMOD Studio.": "fmodMigration.error.studioCheck",
  "Pasta do projeto FMOD nao encontrada.": "fmodMigration.engine.projectFolderMissing",
  "A pasta selecionada nao parece ser um projeto FMOD valido: Metadata/Event nao foi encontrado.":
    "fmodMigration.engine.notAProject",
  "Pasta de saida obrigatoria.": "fmodMigration.error.outputRequired",
  "A pasta de saida nao pode ficar dentro do projeto novo ou do projeto antigo.":
    "fmodMigration.engine.outputInsideProject",
  "Projeto novo e projeto antigo precisam ser pastas diferentes.": "fmodMigration.engine.sameProject",
  "Nenhuma operacao de migracao foi encontrada para aplicar.": "fmodMigration.engine.nothingToApply",
  "Ja existe uma verificacao no FMOD Studio em andamento.": "fmodMigration.engine.studioCheckRunning",
  "A pasta nao tem um arquivo .fspro.": "fmodMigration.engine.noFspro",
  "Nenhuma copia migrada para verificar.": "fmodMigration.engine.noCopyToCheck",
  "O mesmo destino ja recebeu outra fonte neste plano.": "fmodMigration.reason.destinationConflict",
  "A key do ProgrammerSound nao tem AudioTable compativel no banco do projeto novo.":
    "fmodMigration.reason.missingTargetKey",
  "Nao foi encontrada fonte de audio compativel no projeto antigo.": "fmodMigration.reason.missingSource",
  "Mais de uma fonte de audio compativel foi encontrada no projeto antigo.": "fmodMigration.reason.ambiguousSource",
  "O evento antigo tem mais audios sem arquivo que o novo; ele ainda e transplantado e copia o que existir.":
    "fmodMigration.reason.directIncomplete",
  "O arquivo do evento antigo nao e um XML valido (cortado ou danificado); o evento nao foi migrado.":
    "fmodMigration.reason.transplantUnsafe",
  "Conferencia de banks desativada.": "fmodMigration.engine.bankCheckOff",
};

export interface EngineMessagePattern {
  pattern: RegExp;
  key: string;
  param: string;
  translatesReferences: boolean;
  /** Fills a second placeholder from a second group. */
  secondParam?: string;
  /** The first group is itself an engine message, shown translated. */
  translatesMessage?: boolean;
}

/** Tried in order after the exact table; each captures one group per placeholder of its key. */
export const ENGINE_MESSAGE_PATTERNS: readonly EngineMessagePattern[] = [
  // First: a note follows any other message, which the patterns below would swallow whole.
  {
    pattern: /^([\s\S]+?) A pasta da copia ficou em: ([\s\S]+)$/,
    key: "fmodMigration.engine.copyFolderLeft",
    param: "error",
    translatesReferences: false,
    secondParam: "path",
    translatesMessage: true,
  },
  // A failed direct apply's error, then what became of the project.
  {
    pattern: /^([\s\S]*?) O projeto foi restaurado a partir do backup\.$/,
    key: "fmodMigration.engine.failedRestored",
    param: "error",
    translatesReferences: false,
    translatesMessage: true,
  },
  {
    pattern: /^([\s\S]*?) A restauracao a partir do backup falhou: ([\s\S]*)$/,
    key: "fmodMigration.engine.failedRestoreFailed",
    param: "error",
    translatesReferences: false,
    secondParam: "detail",
    translatesMessage: true,
  },
  {
    pattern:
      /^Uma aplicacao direta anterior foi interrompida e estes arquivos mudaram depois dela: ([\s\S]*)\. Nada foi restaurado nem apagado\. Confira esses arquivos e apague o registro ([\s\S]*) para aplicar de novo\.$/,
    key: "fmodMigration.engine.restoreChangedFiles",
    param: "files",
    translatesReferences: false,
    secondParam: "record",
  },
  {
    pattern:
      /^Uma aplicacao direta anterior foi interrompida, mas o registro dela nao corresponde a este projeto: ([\s\S]*)\. Nada foi restaurado nem apagado\. Confira o projeto e apague o registro ([\s\S]*) para aplicar de novo\.$/,
    key: "fmodMigration.engine.restoreRecordMismatch",
    param: "name",
    translatesReferences: false,
    secondParam: "record",
  },
  {
    pattern:
      /^Uma aplicacao direta anterior foi interrompida, mas o registro dela e de uma versao antiga e nao diz o que foi escrito\. Nada foi restaurado nem apagado\. Confira o projeto e apague o registro ([\s\S]*) para aplicar de novo\.$/,
    key: "fmodMigration.engine.restoreOldRecord",
    param: "record",
    translatesReferences: false,
  },
  {
    pattern: /^Uma aplicacao direta anterior foi interrompida e o projeto nao pode ser restaurado: ([\s\S]*)$/,
    key: "fmodMigration.engine.interruptedNotRestored",
    param: "detail",
    translatesReferences: false,
  },
  {
    pattern:
      /^O projeto novo tem uma aplicacao direta interrompida\. Faca uma aplicacao direta nele para restaura-lo antes de copiar: ([\s\S]*)$/,
    key: "fmodMigration.engine.copyOfInterruptedApply",
    param: "path",
    translatesReferences: false,
  },
  {
    pattern: /^Caminho fora do projeto bloqueado: ([\s\S]*)$/,
    key: "fmodMigration.engine.pathBlocked",
    param: "path",
    translatesReferences: false,
  },
  {
    pattern: /^FMOD Studio ([^\r\n]+) nao encontrado\.$/,
    key: "fmodMigration.engine.studioNotFound",
    param: "version",
    translatesReferences: false,
  },
  {
    pattern: /^O FMOD Studio fechou sem terminar a verificacao\.\s*([\s\S]*)$/,
    key: "fmodMigration.engine.studioClosed",
    param: "detail",
    translatesReferences: false,
  },
  {
    pattern: /^([\s\S]+): o arquivo ja existe\.$/,
    key: "fmodMigration.engine.fileExists",
    param: "path",
    translatesReferences: false,
  },
  {
    pattern: /^O evento antigo aponta para objetos que nao existem no projeto novo \(([\s\S]*)\)\.$/,
    key: "fmodMigration.reason.referencesMissing",
    param: "names",
    translatesReferences: true,
  },
  {
    pattern: /^O evento criado por voce aponta para objetos que nao existem no projeto novo \(([\s\S]*)\)\.$/,
    key: "fmodMigration.reason.createdReferencesMissing",
    param: "names",
    translatesReferences: true,
  },
  {
    pattern:
      /^O evento foi migrado sem as faixas de automacao que o preset do projeto novo nao tem mais \(([\s\S]*)\)\.$/,
    key: "fmodMigration.reason.automationLeftOut",
    param: "names",
    translatesReferences: false,
  },
];

/** The text to show for one engine message: a known message in the page's language, else as it came. */
export function translateEngineMessage(t: Translate, message: unknown): string {
  const text = (message === undefined || message === null ? "" : String(message)).trim();
  if (Object.hasOwn(ENGINE_MESSAGE_KEYS, text)) return t(ENGINE_MESSAGE_KEYS[text]);
  for (const { pattern, key, param, translatesReferences, secondParam, translatesMessage } of ENGINE_MESSAGE_PATTERNS) {
    const match = pattern.exec(text);
    if (!match) continue;
    const group = match[1].trim();
    let value = translatesReferences ? translateReferenceList(t, group) : group;
    if (translatesMessage) value = translateEngineMessage(t, group);
    const params: Record<string, string> = { [param]: value };
    if (secondParam) params[secondParam] = (match[2] ?? "").trim();
    return t(key, params).trim();
  }
  return text;
}

const REFERENCE = /^([A-Za-z0-9_]+)( "[\s\S]*")?$/;

/** One reference description ("output \"Master\"") with its relationship word translated. */
export function translateReference(t: Translate, description: string): string {
  const match = REFERENCE.exec(description.trim());
  if (!match || !Object.hasOwn(REFERENCE_WORDS, match[1])) return description;
  return t(`fmodMigration.reference.${REFERENCE_WORDS[match[1]]}`) + (match[2] ?? "");
}

// A comma starts a new description only when a word follows it that is itself followed by a quoted
// name, another comma or the end; a comma inside a quoted name therefore stays put.
const DESCRIPTION_BOUNDARY = /,(?=\s*[A-Za-z0-9_]+(?: "|,|$))/;

export function translateReferenceList(t: Translate, descriptions: string): string {
  return descriptions
    .split(DESCRIPTION_BOUNDARY)
    .map((piece) => translateReference(t, piece.trim()))
    .join(", ");
}
