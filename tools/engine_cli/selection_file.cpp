/*
 * Loads an event selection from a JSON file in three stages (text, JSON, selection), each
 * returning its failure as a message led by the path, and separately checks that the mode is a
 * known one.
 */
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

std::optional<std::string> selection_mode_fault(
    const std::optional<fmod::EventSelection>& selection, const std::string& path) {
  // No selection, or one without a mode, passes: only a mode that was written can be misspelt.
  if (!selection || !selection->mode) return std::nullopt;
  const std::string& mode = *selection->mode;
  if (fmod::parse_selection_mode_name(mode)) return std::nullopt;
  std::string message = path + ": selection mode \"" + mode + "\" must be ";
  // The separator goes before each name but the first, as in a|b|c.
  for (std::size_t i = 0; i < fmod::SELECTION_MODES.size(); ++i) {
    if (i > 0) message += '|';
    message += fmod::to_text(fmod::SELECTION_MODES[i]);
  }
  return message;
}

}  // namespace tolvaric::engine_cli
