#pragma once
// A real FMOD Studio project copied into a temporary folder and dated as a modder's project: every
// file carries one old time (the base version the mod was built on), and a handful of event and
// object files are edited in content and dated a day later, so that the donor's date baseline
// tells those edits apart from the rest.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::testing {

// The time every copied file carries: 2023-11-14 22:13:20 UTC.
inline constexpr std::int64_t DATED_BASE_TIME_MS = 1700000000000;
// The time of the edited files: a day after the base.
inline constexpr std::int64_t DATED_EDIT_TIME_MS = DATED_BASE_TIME_MS + 86400000;

struct DatedEditOptions {
  // Event files edited. With `newerProject` set, only events the newer project still has are
  // picked, so that each edit has a counterpart there.
  std::size_t eventEdits = 3;
  // Object files edited (mixer groups first, then returns, VCAs, effect and parameter presets).
  std::size_t objectEdits = 2;
  std::filesystem::path newerProject;
};

struct DatedRealProject {
  std::filesystem::path root;
  // Paths relative to root, in the order they were picked (file names in byte order per folder).
  std::vector<std::filesystem::path> editedEventFiles;
  std::vector<std::filesystem::path> editedObjectFiles;
  // The ids of the edited files (their file names without ".xml").
  std::vector<std::string> editedEventIds;
  std::vector<std::string> editedObjectIds;
};

// Copies the real project `name` (a folder under real_fixtures_root()) to `into / name`, makes the
// copy writable, dates it and edits it as described above. Each edit adds a "note" property to the
// file's first object, which keeps the XML well formed and changes the object's content. Fails the
// current test (and returns what it has) when the project is missing or a file cannot be written.
DatedRealProject make_dated_real_project(const std::filesystem::path& into, std::string_view name,
                                         const DatedEditOptions& options = {});

// The text an edit inserts after the first object's opening line of a file.
std::string dated_edit_note(std::string_view fileName);

}  // namespace tolvaric::testing
