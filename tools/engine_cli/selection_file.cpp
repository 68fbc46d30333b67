#include "engine_cli/selection_file.h"

#include "fmod/project_files/metadata_files.h"
#include "support/json.h"

namespace tolvaric::engine_cli {

std::expected<std::optional<fmod::EventSelection>, std::string> read_selection_file(
    const std::string& path) {
  auto text = fmod::read_text_lossy(path);
  if (!text) return std::unexpected(path + ": " + text.error());
  Json value;
  try {
    value = Json::parse(*text);
  } catch (const Json::parse_error& error) {
    return std::unexpected(path + ": " + error.what());
  }
  auto selection = fmod::read_event_selection(value);
  if (!selection) return std::unexpected(path + ": " + selection.error());
  return *selection;
}

}  // namespace tolvaric::engine_cli
