#pragma once
// Every text the engine and the command layer give the user, in Portuguese without accents, each
// under its name. Code elsewhere names these entries instead of writing the text again, so the
// page's translation table can be checked against this one list (tools/message_catalogue writes it
// out). A message with a variable part (a path, a version, a reason) is catalogued as its fixed
// parts: the text before the variable part and, where one follows it, the text after it.

#include <string_view>

namespace tolvaric::messages {

// Refusals of a folder the user picked.
inline constexpr char PROJECT_NOT_FOUND[] = "Pasta do projeto FMOD nao encontrada.";
inline constexpr char NOT_A_PROJECT[] =
    "A pasta selecionada nao parece ser um projeto FMOD valido: Metadata/Event nao foi encontrado.";
inline constexpr char SAME_PROJECT[] =
    "Projeto novo e projeto antigo precisam ser pastas diferentes.";
inline constexpr char OUTPUT_ROOT_REQUIRED[] = "Pasta de saida obrigatoria.";
inline constexpr char OUTPUT_INSIDE_PROJECT[] =
    "A pasta de saida nao pode ficar dentro do projeto novo ou do projeto antigo.";
// Followed by the path as it was given.
inline constexpr char PATH_OUTSIDE_PROJECT_PREFIX[] = "Caminho fora do projeto bloqueado: ";

// Errors of the apply.
inline constexpr char NO_OPERATIONS[] = "Nenhuma operacao de migracao foi encontrada para aplicar.";
// Followed by why the undo record could not be carried out.
inline constexpr char INTERRUPTED_APPLY_NOT_RESTORED_PREFIX[] =
    "Uma aplicacao direta anterior foi interrompida e o projeto nao pode ser restaurado: ";
// Followed by the undo record's backup folder.
inline constexpr char COPY_OF_INTERRUPTED_APPLY_PREFIX[] =
    "O projeto novo tem uma aplicacao direta interrompida. Faca uma aplicacao direta nele para "
    "restaura-lo antes de copiar: ";
// Preceded by the path that is in the way.
inline constexpr char FILE_EXISTS_SUFFIX[] = ": o arquivo ja existe.";
// A restore of a cut-off direct apply that puts nothing back. Each message is the first part,
// the changed files (joined with "; ") or the name that does not fit, the advice, the undo
// record's path and the end.
inline constexpr char RESTORE_CHANGED_FILES_PREFIX[] =
    "Uma aplicacao direta anterior foi interrompida e estes arquivos mudaram depois dela: ";
inline constexpr char RESTORE_CHANGED_FILES_ADVICE[] =
    ". Nada foi restaurado nem apagado. Confira esses arquivos e apague o registro ";
inline constexpr char RESTORE_RECORD_MISMATCH_PREFIX[] =
    "Uma aplicacao direta anterior foi interrompida, mas o registro dela nao corresponde a este "
    "projeto: ";
inline constexpr char RESTORE_RECORD_MISMATCH_ADVICE[] =
    ". Nada foi restaurado nem apagado. Confira o projeto e apague o registro ";
// Followed by the undo record's path and the end.
inline constexpr char RESTORE_OLD_RECORD_PREFIX[] =
    "Uma aplicacao direta anterior foi interrompida, mas o registro dela e de uma versao antiga e "
    "nao diz o que foi escrito. Nada foi restaurado nem apagado. Confira o projeto e apague o "
    "registro ";
inline constexpr char RESTORE_ADVICE_END[] = " para aplicar de novo.";

// Notes appended, after a blank, to the error of a failed apply.
// Followed by the copy folder that could not be removed.
inline constexpr char COPY_FOLDER_LEFT_NOTE_PREFIX[] = "A pasta da copia ficou em: ";
inline constexpr char PROJECT_RESTORED_NOTE[] = "O projeto foi restaurado a partir do backup.";
// Followed by why the restore failed.
inline constexpr char RESTORE_FAILED_NOTE_PREFIX[] = "A restauracao a partir do backup falhou: ";

// The check in FMOD Studio.
inline constexpr char STUDIO_CHECK_BUSY[] =
    "Ja existe uma verificacao no FMOD Studio em andamento.";
inline constexpr char STUDIO_NO_PROJECT_FILE[] = "A pasta nao tem um arquivo .fspro.";
// Around the version the project asks for.
inline constexpr char STUDIO_NOT_FOUND_PREFIX[] = "FMOD Studio ";
inline constexpr char STUDIO_NOT_FOUND_SUFFIX[] = " nao encontrado.";
// Followed by a blank and the last line FMOD Studio wrote.
inline constexpr char STUDIO_CLOSED[] = "O FMOD Studio fechou sem terminar a verificacao.";
inline constexpr char NO_MIGRATED_COPY[] = "Nenhuma copia migrada para verificar.";

// The command layer: the fallback of each engine command whose error is empty, and its refusals.
inline constexpr char ANALYZE_FALLBACK[] = "Falha ao analisar projeto FMOD.";
inline constexpr char COMPARE_FALLBACK[] = "Falha ao comparar projetos FMOD.";
inline constexpr char PLAN_FALLBACK[] = "Falha ao criar plano de migracao FMOD.";
inline constexpr char APPLY_FALLBACK[] = "Falha ao aplicar migracao FMOD.";
inline constexpr char STUDIO_CHECK_FALLBACK[] = "Falha ao verificar no FMOD Studio.";
inline constexpr char PROJECTS_CHANGED[] =
    "Os projetos mudaram desde a leitura. Carregue os projetos de novo.";
inline constexpr char COMPARE_NEEDS_BOTH[] =
    "Inventarios do alvo e doador sao obrigatorios para comparar.";
inline constexpr char PLAN_NEEDS_BOTH[] =
    "Inventarios do alvo e doador sao obrigatorios para criar o plano.";
inline constexpr char BANK_CHECK_OFF[] = "Conferencia de banks desativada.";

// Why the plan skips an item.
inline constexpr char DESTINATION_CONFLICT_REASON[] =
    "O mesmo destino ja recebeu outra fonte neste plano.";
inline constexpr char NO_TABLE_REASON[] =
    "A key do ProgrammerSound nao tem AudioTable compativel no banco do projeto novo.";
inline constexpr char NO_SOURCE_REASON[] =
    "Nao foi encontrada fonte de audio compativel no projeto antigo.";
inline constexpr char AMBIGUOUS_SOURCE_REASON[] =
    "Mais de uma fonte de audio compativel foi encontrada no projeto antigo.";
inline constexpr char TRANSPLANT_UNSAFE_REASON[] =
    "O arquivo do evento antigo nao e um XML valido (cortado ou danificado); o evento nao foi "
    "migrado.";
inline constexpr char DIRECT_INCOMPLETE_REASON[] =
    "O evento antigo tem mais audios sem arquivo que o novo; ele ainda e transplantado e copia o "
    "que existir.";
// Followed by the objects' descriptions, joined by ", ", and ").".
inline constexpr char REFERENCES_MISSING_PREFIX[] =
    "O evento antigo aponta para objetos que nao existem no projeto novo (";
inline constexpr char CREATED_REFERENCES_MISSING_PREFIX[] =
    "O evento criado por voce aponta para objetos que nao existem no projeto novo (";
inline constexpr char AUTOMATION_LEFT_OUT_PREFIX[] =
    "O evento foi migrado sem as faixas de automacao que o preset do projeto novo nao tem mais (";

// The phase of each stage of the long work.
inline constexpr char PHASE_FOLDERS[] = "Lendo pastas de eventos";
inline constexpr char PHASE_EVENT_INDEX[] = "Lendo indice de eventos";
inline constexpr char PHASE_BANKS[] = "Lendo bancos e AudioTables";
inline constexpr char PHASE_ASSETS[] = "Lendo assets";
inline constexpr char PHASE_CACHE[] = "Lendo cache";
inline constexpr char PHASE_AUDIO_TABLES[] = "Indexando AudioTables";
inline constexpr char PHASE_EVENTS[] = "Lendo eventos";
inline constexpr char PHASE_REFS[] = "Verificando referencias de audio";
inline constexpr char PHASE_PLAN_REFERENCES[] = "Verificando referencias dos eventos";
inline constexpr char PHASE_PLAN_COMPARE[] = "Comparando com o projeto novo";
inline constexpr char PHASE_TARGET_ANALYSIS[] = "Analisando projeto novo";
inline constexpr char PHASE_DONOR_ANALYSIS[] = "Analisando projeto antigo";
inline constexpr char PHASE_PLAN[] = "Criando plano de migracao";
inline constexpr char PHASE_PLAN_CHECK[] = "Conferindo o plano";
inline constexpr char PHASE_COPY[] = "Copiando projeto novo";
inline constexpr char PHASE_FILES[] = "Aplicando arquivos planejados";
inline constexpr char PHASE_VALIDATE[] = "Validando copia migrada";
inline constexpr char PHASE_VALIDATE_DIRECT[] = "Validando projeto alterado";
inline constexpr char PHASE_RESTORE[] = "Restaurando o projeto de uma aplicacao interrompida";

// Written into the plan's operations and the comparison's events, which the page does not show:
// it shows its own label of each operation's source kind and each event's strategy.
inline constexpr char AUDIO_TABLE_REPLACES_REASON[] =
    "Substitui o arquivo usado pela AudioTable do projeto novo.";
inline constexpr char AUDIO_TABLE_CREATES_REASON[] =
    "Cria arquivo ausente na AudioTable do projeto novo.";
inline constexpr char AUDIO_TABLE_CHANGED_REASON[] =
    "Fala (arquivo de AudioTable) adicionada ou trocada por voce depois da versao base.";
inline constexpr char CHANGED_AUDIO_REASON[] =
    "Audio adicionado ou alterado por voce depois da versao base.";
inline constexpr char REPLACING_OBJECT_REASON[] =
    "Sua versao deste objeto, levada por escolha no lugar da do projeto novo.";
inline constexpr char EVENT_XML_REASON[] =
    "Transplanta instrumentos e timeline do evento antigo preservando identidade, pasta, bancos e "
    "roteamento do evento novo.";
inline constexpr char EVENT_METADATA_REASON[] =
    "Copia metadata do AudioFile usado pelo evento transplantado.";
inline constexpr char EVENT_ASSET_REASON[] =
    "Copia asset direto usado pelo XML do evento transplantado.";
inline constexpr char EVENT_PDC_REASON[] =
    "Copia cache PDC usado por audio direto sem metadata completa no doador.";
inline constexpr char TRANSPLANTED_EVENT_OBJECT_REASON[] =
    "Criado por voce no projeto antigo e usado pelo evento migrado (parametro, bus, evento, "
    "pasta...).";
inline constexpr char CREATED_EVENT_OBJECT_REASON[] =
    "Evento criado por voce no projeto antigo, com o que ele usa (pasta, bus, parametro, "
    "evento...).";
inline constexpr char UNUSED_USER_OBJECT_REASON[] =
    "Criado por voce no projeto antigo; nenhum evento migrado usa ainda.";
inline constexpr char USER_AUDIOFILE_METADATA_REASON[] =
    "Copia metadata do AudioFile usado por um objeto seu que vai junto com o evento.";
inline constexpr char USER_DIRECT_ASSET_REASON[] =
    "Copia o audio usado por um objeto seu que vai junto com o evento.";
inline constexpr char NESTED_EVENT_REASON[] =
    "Evento aninhado do evento migrado, que o projeto novo nao tem mais.";
inline constexpr char BASE_OBJECT_REASON[] =
    "Preset de efeito da versao antiga que o projeto novo nao tem mais, usado pelo evento "
    "migrado.";
inline constexpr char COMPARE_AUDIO_TABLE_REASON[] =
    "O alvo usa ProgrammerSound; a migracao segura e preencher arquivos de AudioTable mantendo o "
    "evento novo.";
inline constexpr char COMPARE_PROGRAMMER_NO_KEYS_REASON[] =
    "O alvo tem ProgrammerSound, mas nao foram encontradas chaves.";
inline constexpr char COMPARE_DIRECT_REASON[] =
    "Alvo e doador usam audio direto completo, mas ainda precisa de revisao antes de copiar "
    "estrutura.";
inline constexpr char COMPARE_DONOR_INCOMPLETE_REASON[] =
    "O doador usa audio direto incompleto; copiar evento inteiro pode quebrar referencias.";
inline constexpr char COMPARE_SHARED_MISSING_REASON[] =
    "Os audios que faltam no doador tambem faltam no projeto novo (o repositorio oficial nao os "
    "inclui).";
inline constexpr char COMPARE_NO_DONOR_DIRECT_REASON[] =
    "O alvo usa audio direto, mas o doador nao oferece uma fonte direta compativel.";
inline constexpr char COMPARE_EMPTY_TARGET_REASON[] =
    "O alvo parece vazio e o doador tem som; isso exige revisao manual.";
inline constexpr char COMPARE_PRESERVE_TARGET_REASON[] = "Preservar o evento do projeto novo.";

// How the page receives an entry: as a message (an error, a note, a skip reason), as the phase of
// a progress event, or not at all (a text kept in the records only).
enum class MessageUse { Message, Phase, RecordOnly };

// One entry as the page would receive it: `lead` (another message, for a note that follows one),
// `before`, a sample of the variable part, `after`.
struct CatalogueEntry {
  std::string_view name;
  MessageUse use;
  std::string_view before;
  std::string_view sample = {};
  std::string_view after = {};
  std::string_view lead = {};
};

inline constexpr char SAMPLE_PATH[] = "/home/modder/Projeto novo/Metadata/Event/{a1}.xml";
inline constexpr char SAMPLE_REASON[] = "/home/modder/Projeto novo/Assets/a.wav: No space left";
inline constexpr char SAMPLE_NAMES[] = R"(output "Master Bus", parameter "RPM")";
inline constexpr char SAMPLE_RECORD[] =
    "/home/modder/Projeto novo/kwelb-fmod-migration-backups/2026-01-02T03-04-05-678Z/"
    "kwelb-fmod-migration-undo.json";
// The restore messages have two variable parts: the sample holds the first, the advice between
// them and the second, so the page's pattern is tried on the whole message.
inline constexpr char SAMPLE_CHANGED_FILES_AND_RECORD[] =
    "Metadata/Event/{a1}.xml; Metadata/AudioFile/{b2}.xml. Nada foi restaurado nem apagado. "
    "Confira "
    "esses arquivos e apague o registro /home/modder/Projeto novo/kwelb-fmod-migration-backups/"
    "2026-01-02T03-04-05-678Z/kwelb-fmod-migration-undo.json";
inline constexpr char SAMPLE_MISMATCH_AND_RECORD[] =
    "Metadata/Event/{a1}.xml. Nada foi restaurado nem apagado. Confira o projeto e apague o "
    "registro /home/modder/Projeto novo/kwelb-fmod-migration-backups/2026-01-02T03-04-05-678Z/"
    "kwelb-fmod-migration-undo.json";

inline constexpr CatalogueEntry CATALOGUE[] = {
    {"PROJECT_NOT_FOUND", MessageUse::Message, PROJECT_NOT_FOUND},
    {"NOT_A_PROJECT", MessageUse::Message, NOT_A_PROJECT},
    {"SAME_PROJECT", MessageUse::Message, SAME_PROJECT},
    {"OUTPUT_ROOT_REQUIRED", MessageUse::Message, OUTPUT_ROOT_REQUIRED},
    {"OUTPUT_INSIDE_PROJECT", MessageUse::Message, OUTPUT_INSIDE_PROJECT},
    {"PATH_OUTSIDE_PROJECT_PREFIX", MessageUse::Message, PATH_OUTSIDE_PROJECT_PREFIX, SAMPLE_PATH},
    {"NO_OPERATIONS", MessageUse::Message, NO_OPERATIONS},
    {"INTERRUPTED_APPLY_NOT_RESTORED_PREFIX", MessageUse::Message,
     INTERRUPTED_APPLY_NOT_RESTORED_PREFIX, SAMPLE_REASON},
    {"COPY_OF_INTERRUPTED_APPLY_PREFIX", MessageUse::Message, COPY_OF_INTERRUPTED_APPLY_PREFIX,
     SAMPLE_PATH},
    {"FILE_EXISTS_SUFFIX", MessageUse::Message, "", SAMPLE_PATH, FILE_EXISTS_SUFFIX},
    {"RESTORE_CHANGED_FILES_PREFIX", MessageUse::Message, RESTORE_CHANGED_FILES_PREFIX,
     SAMPLE_CHANGED_FILES_AND_RECORD, RESTORE_ADVICE_END},
    {"RESTORE_CHANGED_FILES_ADVICE", MessageUse::Message, RESTORE_CHANGED_FILES_PREFIX,
     SAMPLE_CHANGED_FILES_AND_RECORD, RESTORE_ADVICE_END},
    {"RESTORE_RECORD_MISMATCH_PREFIX", MessageUse::Message, RESTORE_RECORD_MISMATCH_PREFIX,
     SAMPLE_MISMATCH_AND_RECORD, RESTORE_ADVICE_END},
    {"RESTORE_RECORD_MISMATCH_ADVICE", MessageUse::Message, RESTORE_RECORD_MISMATCH_PREFIX,
     SAMPLE_MISMATCH_AND_RECORD, RESTORE_ADVICE_END},
    {"RESTORE_OLD_RECORD_PREFIX", MessageUse::Message, RESTORE_OLD_RECORD_PREFIX, SAMPLE_RECORD,
     RESTORE_ADVICE_END},
    {"COPY_FOLDER_LEFT_NOTE_PREFIX", MessageUse::Message, COPY_FOLDER_LEFT_NOTE_PREFIX, SAMPLE_PATH,
     "", "Falha ao aplicar migracao FMOD. "},
    {"PROJECT_RESTORED_NOTE", MessageUse::Message, PROJECT_RESTORED_NOTE, "", "",
     "Falha ao aplicar migracao FMOD. "},
    {"RESTORE_FAILED_NOTE_PREFIX", MessageUse::Message, RESTORE_FAILED_NOTE_PREFIX, SAMPLE_REASON,
     "", "Falha ao aplicar migracao FMOD. "},
    {"STUDIO_CHECK_BUSY", MessageUse::Message, STUDIO_CHECK_BUSY},
    {"STUDIO_NO_PROJECT_FILE", MessageUse::Message, STUDIO_NO_PROJECT_FILE},
    {"STUDIO_NOT_FOUND_PREFIX", MessageUse::Message, STUDIO_NOT_FOUND_PREFIX, "2.02.07",
     STUDIO_NOT_FOUND_SUFFIX},
    {"STUDIO_CLOSED", MessageUse::Message, STUDIO_CLOSED, " exit code 3"},
    {"NO_MIGRATED_COPY", MessageUse::Message, NO_MIGRATED_COPY},
    {"ANALYZE_FALLBACK", MessageUse::Message, ANALYZE_FALLBACK},
    {"COMPARE_FALLBACK", MessageUse::Message, COMPARE_FALLBACK},
    {"PLAN_FALLBACK", MessageUse::Message, PLAN_FALLBACK},
    {"APPLY_FALLBACK", MessageUse::Message, APPLY_FALLBACK},
    {"STUDIO_CHECK_FALLBACK", MessageUse::Message, STUDIO_CHECK_FALLBACK},
    {"PROJECTS_CHANGED", MessageUse::Message, PROJECTS_CHANGED},
    {"COMPARE_NEEDS_BOTH", MessageUse::Message, COMPARE_NEEDS_BOTH},
    {"PLAN_NEEDS_BOTH", MessageUse::Message, PLAN_NEEDS_BOTH},
    {"BANK_CHECK_OFF", MessageUse::Message, BANK_CHECK_OFF},
    {"DESTINATION_CONFLICT_REASON", MessageUse::Message, DESTINATION_CONFLICT_REASON},
    {"NO_TABLE_REASON", MessageUse::Message, NO_TABLE_REASON},
    {"NO_SOURCE_REASON", MessageUse::Message, NO_SOURCE_REASON},
    {"AMBIGUOUS_SOURCE_REASON", MessageUse::Message, AMBIGUOUS_SOURCE_REASON},
    {"TRANSPLANT_UNSAFE_REASON", MessageUse::Message, TRANSPLANT_UNSAFE_REASON},
    {"DIRECT_INCOMPLETE_REASON", MessageUse::Message, DIRECT_INCOMPLETE_REASON},
    {"REFERENCES_MISSING_PREFIX", MessageUse::Message, REFERENCES_MISSING_PREFIX, SAMPLE_NAMES,
     ")."},
    {"CREATED_REFERENCES_MISSING_PREFIX", MessageUse::Message, CREATED_REFERENCES_MISSING_PREFIX,
     SAMPLE_NAMES, ")."},
    {"AUTOMATION_LEFT_OUT_PREFIX", MessageUse::Message, AUTOMATION_LEFT_OUT_PREFIX, SAMPLE_NAMES,
     ")."},
    {"PHASE_FOLDERS", MessageUse::Phase, PHASE_FOLDERS},
    {"PHASE_EVENT_INDEX", MessageUse::Phase, PHASE_EVENT_INDEX},
    {"PHASE_BANKS", MessageUse::Phase, PHASE_BANKS},
    {"PHASE_ASSETS", MessageUse::Phase, PHASE_ASSETS},
    {"PHASE_CACHE", MessageUse::Phase, PHASE_CACHE},
    {"PHASE_AUDIO_TABLES", MessageUse::Phase, PHASE_AUDIO_TABLES},
    {"PHASE_EVENTS", MessageUse::Phase, PHASE_EVENTS},
    {"PHASE_REFS", MessageUse::Phase, PHASE_REFS},
    {"PHASE_PLAN_REFERENCES", MessageUse::Phase, PHASE_PLAN_REFERENCES},
    {"PHASE_PLAN_COMPARE", MessageUse::Phase, PHASE_PLAN_COMPARE},
    {"PHASE_TARGET_ANALYSIS", MessageUse::Phase, PHASE_TARGET_ANALYSIS},
    {"PHASE_DONOR_ANALYSIS", MessageUse::Phase, PHASE_DONOR_ANALYSIS},
    {"PHASE_PLAN", MessageUse::Phase, PHASE_PLAN},
    {"PHASE_PLAN_CHECK", MessageUse::Phase, PHASE_PLAN_CHECK},
    {"PHASE_COPY", MessageUse::Phase, PHASE_COPY},
    {"PHASE_FILES", MessageUse::Phase, PHASE_FILES},
    {"PHASE_VALIDATE", MessageUse::Phase, PHASE_VALIDATE},
    {"PHASE_VALIDATE_DIRECT", MessageUse::Phase, PHASE_VALIDATE_DIRECT},
    {"PHASE_RESTORE", MessageUse::Phase, PHASE_RESTORE},
    {"AUDIO_TABLE_REPLACES_REASON", MessageUse::RecordOnly, AUDIO_TABLE_REPLACES_REASON},
    {"AUDIO_TABLE_CREATES_REASON", MessageUse::RecordOnly, AUDIO_TABLE_CREATES_REASON},
    {"AUDIO_TABLE_CHANGED_REASON", MessageUse::RecordOnly, AUDIO_TABLE_CHANGED_REASON},
    {"CHANGED_AUDIO_REASON", MessageUse::RecordOnly, CHANGED_AUDIO_REASON},
    {"REPLACING_OBJECT_REASON", MessageUse::RecordOnly, REPLACING_OBJECT_REASON},
    {"EVENT_XML_REASON", MessageUse::RecordOnly, EVENT_XML_REASON},
    {"EVENT_METADATA_REASON", MessageUse::RecordOnly, EVENT_METADATA_REASON},
    {"EVENT_ASSET_REASON", MessageUse::RecordOnly, EVENT_ASSET_REASON},
    {"EVENT_PDC_REASON", MessageUse::RecordOnly, EVENT_PDC_REASON},
    {"TRANSPLANTED_EVENT_OBJECT_REASON", MessageUse::RecordOnly, TRANSPLANTED_EVENT_OBJECT_REASON},
    {"CREATED_EVENT_OBJECT_REASON", MessageUse::RecordOnly, CREATED_EVENT_OBJECT_REASON},
    {"UNUSED_USER_OBJECT_REASON", MessageUse::RecordOnly, UNUSED_USER_OBJECT_REASON},
    {"USER_AUDIOFILE_METADATA_REASON", MessageUse::RecordOnly, USER_AUDIOFILE_METADATA_REASON},
    {"USER_DIRECT_ASSET_REASON", MessageUse::RecordOnly, USER_DIRECT_ASSET_REASON},
    {"NESTED_EVENT_REASON", MessageUse::RecordOnly, NESTED_EVENT_REASON},
    {"BASE_OBJECT_REASON", MessageUse::RecordOnly, BASE_OBJECT_REASON},
    {"COMPARE_AUDIO_TABLE_REASON", MessageUse::RecordOnly, COMPARE_AUDIO_TABLE_REASON},
    {"COMPARE_PROGRAMMER_NO_KEYS_REASON", MessageUse::RecordOnly,
     COMPARE_PROGRAMMER_NO_KEYS_REASON},
    {"COMPARE_DIRECT_REASON", MessageUse::RecordOnly, COMPARE_DIRECT_REASON},
    {"COMPARE_DONOR_INCOMPLETE_REASON", MessageUse::RecordOnly, COMPARE_DONOR_INCOMPLETE_REASON},
    {"COMPARE_SHARED_MISSING_REASON", MessageUse::RecordOnly, COMPARE_SHARED_MISSING_REASON},
    {"COMPARE_NO_DONOR_DIRECT_REASON", MessageUse::RecordOnly, COMPARE_NO_DONOR_DIRECT_REASON},
    {"COMPARE_EMPTY_TARGET_REASON", MessageUse::RecordOnly, COMPARE_EMPTY_TARGET_REASON},
    {"COMPARE_PRESERVE_TARGET_REASON", MessageUse::RecordOnly, COMPARE_PRESERVE_TARGET_REASON},
};

}  // namespace tolvaric::messages
