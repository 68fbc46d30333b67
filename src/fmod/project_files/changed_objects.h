#pragma once
// The scan of a project's metadata for object files that the user changed since the base version:
// every ".xml" file of the kind folders (the event, audio file and editor-state folders aside) and
// at the top of Metadata whose time lies outside the change window.

#include "fmod/mod/cancellation.h"
#include "fmod/project_files/baseline_records.h"
#include "fmod/project_files/file_facts.h"

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// Folders whose files never count as changed objects: events and audio files are tracked on their
// own, the rest is editor state.
inline constexpr std::array<std::string_view, 9> UNTRACKED_METADATA_FOLDERS = {
    "Event",        "DAWAsset",      "AudioFile",      "MixerView",      "DAWProject",
    "SandboxScene", "SandboxFolder", "ProfilerFolder", "ProfilerSession"};

// The editor's window layout, rewritten on every save of the project.
inline constexpr std::string_view WORKSPACE_FILE_NAME = "Workspace.xml";

bool is_untracked_metadata_folder(std::string_view name);

// The changed object files, sorted by relativePath (bytes). A Metadata folder that cannot be listed
// gives an empty list; files whose metadata cannot be read count as unchanged. Fails only with
// CANCELLED_ERROR, tested once per entry of Metadata. With `facts`, a file's time is taken from
// what the run has learnt of it already, and what is queried here is kept there.
[[nodiscard]] std::expected<std::vector<ChangedObject>, std::string>
collect_changed_metadata_objects(const std::filesystem::path& project_root, double time_ms,
                                 double span_ms, const CancelFlag& cancel,
                                 FileFactsRecord* facts = nullptr);

}  // namespace tolvaric::fmod
