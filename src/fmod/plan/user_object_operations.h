#pragma once
// The file operations that bring a closure's donor object files (and an AudioFile's audio) into
// the migrated project.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fmod/plan/plan_registry.h"
#include "fmod/project_files/user_object_file.h"

namespace tolvaric::fmod {

// The reasons the plan builder hands in, by what the files travel with.
inline constexpr std::string_view TRANSPLANTED_EVENT_OBJECT_REASON =
    "Criado por voce no projeto antigo e usado pelo evento migrado (parametro, bus, evento, "
    "pasta...).";
inline constexpr std::string_view CREATED_EVENT_OBJECT_REASON =
    "Evento criado por voce no projeto antigo, com o que ele usa (pasta, bus, parametro, "
    "evento...).";
inline constexpr std::string_view UNUSED_USER_OBJECT_REASON =
    "Criado por voce no projeto antigo; nenhum evento migrado usa ainda.";

inline constexpr std::string_view AUDIOFILE_METADATA_REASON =
    "Copia metadata do AudioFile usado por um objeto seu que vai junto com o evento.";
inline constexpr std::string_view DIRECT_ASSET_REASON =
    "Copia o audio usado por um objeto seu que vai junto com o evento.";
inline constexpr std::string_view NESTED_EVENT_REASON =
    "Evento aninhado do evento migrado, que o projeto novo nao tem mais.";
inline constexpr std::string_view BASE_OBJECT_REASON =
    "Preset de efeito da versao antiga que o projeto novo nao tem mais, usado pelo evento "
    "migrado.";

// One request per file at the positions, in order (two for an AudioFile whose audio exists):
// a changed file is the user's ("donor_user_object" with the given reason), an unchanged Event a
// nested event, anything else a base object. A source that is gone adds nothing; a source path
// outside the donor project is the error.
std::expected<std::vector<OperationRequest>, std::string> plan_user_object_operations(
    const std::vector<UserObjectFile>& files, const std::vector<std::size_t>& positions,
    const std::filesystem::path& donor_root, std::string_view event_path, std::string_view reason);

}  // namespace tolvaric::fmod
