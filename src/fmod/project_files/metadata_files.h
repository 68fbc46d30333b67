#pragma once
// The metadata files of a project as the readers see them: which files of a folder are metadata,
// in which order, and how a file becomes text.

#include "fmod/project_files/read_record.h"

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// Whether a name, lower-cased, ends with ".xml".
bool has_xml_extension(std::string_view name);

// The paths of the ".xml" files of a folder (folders and links left out), in name order
// (name_order_is_less). A folder that cannot be listed, or an entry that cannot be read, adds
// nothing: this never fails.
std::vector<std::filesystem::path> list_xml_files(const std::filesystem::path& folder);

// The whole file as UTF-8 text; ill-formed bytes become U+FFFD (a byte-order mark and line ends
// stay as written). Fails with the system's error text alone; callers add the path.
[[nodiscard]] std::expected<std::string, std::string> read_text_lossy(
    const std::filesystem::path& path);
// The same for a file its caller has opened for reading; the descriptor stays open.
[[nodiscard]] std::expected<std::string, std::string> read_text_lossy(int fd);
// read_text_lossy, also giving what facts_of_read makes of the file's bytes as read (before any
// were replaced); none when it makes nothing of them or the read failed. With `seen`, the open
// file's own metadata (links followed) is kept there too; its st_mode stays 0 when the read failed
// or the system said nothing of the open file.
[[nodiscard]] std::expected<std::string, std::string> read_text_lossy(
    const std::filesystem::path& path, std::optional<FileReadFacts>& facts,
    struct stat* seen = nullptr);

// The text read_text_lossy gives, with the file's metadata as it was when opened (links followed,
// as a stat of the path gives it): one query of the open file serves the reader and the caller.
struct TextAndMetadata {
  std::string text;
  struct stat metadata {};
};
[[nodiscard]] std::expected<TextAndMetadata, std::string> read_text_and_metadata(
    const std::filesystem::path& path);

// Bytes read from a metadata file as read_text_lossy gives them: themselves when they are valid
// UTF-8, else with every invalid sequence replaced.
std::string text_of_bytes_lossy(std::string bytes);

}  // namespace tolvaric::fmod
