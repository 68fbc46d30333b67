/*
 * Finds the metadata files of a project whose modification time lies outside the change window.
 * One pass over the Metadata folder takes the XML files at its top and those inside each tracked
 * folder. Both pass through the same time check, which shares the caller's facts record, and the
 * matches come back sorted by path.
 */
#include "fmod/project_files/changed_objects.h"

#include "fmod/mod/paths.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/file_facts.h"
#include "fmod/project_files/file_times.h"
#include "fmod/project_files/metadata_files.h"
#include "support/unicode.h"

#include <algorithm>

namespace tolvaric::fmod {

namespace {

bool changed_on_disk(const std::filesystem::path& path, const DateBaseline& window,
                     FileFactsRecord* facts) {
  // A file without facts counts as unchanged: it is left out, not reported as an error.
  const std::optional<FileFacts> metadata = stat_file(facts, path);
  return metadata && is_outside_change_window(metadata->modifiedMs, window);
}

}  // namespace

bool is_untracked_metadata_folder(std::string_view name) {
  return std::find(UNTRACKED_METADATA_FOLDERS.begin(), UNTRACKED_METADATA_FOLDERS.end(), name) !=
         UNTRACKED_METADATA_FOLDERS.end();
}

std::expected<std::vector<ChangedObject>, std::string> collect_changed_metadata_objects(
    const std::filesystem::path& project_root, double time_ms, double span_ms,
    const CancelFlag& cancel, FileFactsRecord* facts) {
  DateBaseline window;
  window.timeMs = time_ms;
  window.spanMs = span_ms;
  std::vector<ChangedObject> changed;
  const std::filesystem::path metadata = project_root / "Metadata";
  auto listing = list_directory(metadata);
  // A Metadata folder that cannot be listed gives an empty result; only cancellation returns an
  // error.
  if (!listing) return changed;
  for (const DirectoryEntry& entry : *listing) {
    if (!entry.readable()) continue;
    // Checked once per top-level entry, so a cancel raised inside a folder waits until that
    // folder's files are done.
    if (auto cancelled = check_cancelled(cancel); !cancelled) {
      return std::unexpected(cancelled.error());
    }
    if (entry.is_link) continue;
    const std::string& name = entry.name;
    if (entry.is_directory()) {
      if (is_untracked_metadata_folder(name)) continue;
      for (const std::filesystem::path& file : list_xml_files(facts, metadata / entry.name)) {
        if (!changed_on_disk(file, window, facts)) continue;
        changed.push_back(ChangedObject{"Metadata/" + name + "/" + file.filename().native(), name});
      }
      continue;
    }
    if (!has_xml_extension(name) || name == WORKSPACE_FILE_NAME) continue;
    if (!changed_on_disk(metadata / entry.name, window, facts)) continue;
    changed.push_back(ChangedObject{"Metadata/" + name, name});
  }
  // Makes the result independent of the order in which the directory was listed.
  std::stable_sort(changed.begin(), changed.end(),
                   [](const auto& a, const auto& b) { return a.relativePath < b.relativePath; });
  return changed;
}

}  // namespace tolvaric::fmod
