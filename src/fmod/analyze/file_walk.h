#pragma once
// The recursive file walk shared by the Assets and AudioTable stages of the analysis, and the small
// name rules they use: the audio extensions, the lower-cased extension of a path and the count of
// ".xml" entries of a folder.

#include "fmod/mod/cancellation.h"
#include "fmod/project_files/directory_listing.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

inline constexpr std::array<std::string_view, 7> AUDIO_EXTENSIONS = {
    ".wav", ".wave", ".flac", ".aiff", ".aif", ".ogg", ".mp3"};

// The walks test the cancel flag, and the assets stage reports, at every 150th counted file.
inline constexpr std::uint64_t WALK_CHECK_INTERVAL = 150;

// One file met by walk_files.
struct WalkedFile {
  // The folder that lists the file; path() joins the two only when a caller needs the whole path,
  // since most files of a walk never need one.
  const std::filesystem::path& folder;
  // The listing's own data for the entry (size, time, kind); never queried again.
  const DirectoryEntry& entry;
  // The path below the walked folder with "/" between components and in place of every "\".
  std::string_view relative;
  // The running number of the file in this walk, from 1.
  std::uint64_t number;

  std::filesystem::path path() const { return folder / entry.name; }
};

using WalkOperation = std::function<void(const WalkedFile&)>;

// What a walk's operation reads of each file's entry beside its name and kind.
enum class WalkNeeds {
  SizesAndTimes,  // each file is queried once, for its size and time
  KindsOnly,      // no file is queried where the folder's record gives its kind; size and time 0
};

// Walks the folder depth first in listing order, skipping symbolic links, and calls the operation
// for every other non-folder entry. `counted` carries the running number across sub-folders.
// Folders and links are told apart by the folders' own records where the file system keeps them,
// so only files (and, with KindsOnly, not even they) cost a query.
// Fails with "folder: error" when a folder cannot be listed, with the bare system text for an
// entry that cannot be read, and with CANCELLED_ERROR when the flag is set at a multiple of 150
// counted files (before that file reaches the operation).
[[nodiscard]] std::expected<void, std::string> walk_files(
    const std::filesystem::path& folder, std::uint64_t& counted, const CancelFlag& cancel,
    const WalkOperation& operation, WalkNeeds needs = WalkNeeds::SizesAndTimes);

// The last component's extension from its last "." (not a leading one), lower-cased; "" when it has
// none. Both "/" and "\" end a component.
std::string file_extension_lower(std::string_view path);

bool is_audio_extension(std::string_view extension_lower);

// The names of a folder's entries as text (ill-formed bytes replaced), in the order the system
// gives them, without querying each entry: for folders whose names alone matter (Metadata/AudioFile
// holds one file per sound, .cache one file per compiled sound). None when it cannot be listed.
std::optional<std::vector<std::string>> list_entry_names(const std::filesystem::path& folder);

// The number of entries of the folder, of any kind, whose lower-cased name ends with ".xml"; 0 when
// the folder cannot be listed.
std::uint64_t count_xml_entries(const std::filesystem::path& folder);

}  // namespace tolvaric::fmod
