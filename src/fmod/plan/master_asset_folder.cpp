/*
 * Finds the id of each project's master asset folder, pairs the two into a move, and rewrites
 * copied metadata text to name the target's id. master_asset_folder_move asks
 * master_asset_folder_id for both projects; retargeted_source_bytes then reads a source file and
 * passes its bytes through retarget_master_asset_folder with that move. Nothing here writes to
 * disk: the new text is returned, and none from the retargeting means the source's own bytes
 * stand.
 */
#include "fmod/plan/master_asset_folder.h"

#include "fmod/mod/paths.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_readers.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

namespace {

// Both tags are matched byte for byte, so an opening tag with other spacing, quotes or further
// attributes is passed over.
constexpr std::string_view RELATIONSHIP_OPEN = "<relationship name=\"masterAssetFolder\">";
constexpr std::string_view RELATIONSHIP_CLOSE = "</relationship>";

// The whole file as bytes, never through a link; the system's text when it cannot be read.
[[nodiscard]] std::expected<std::string, std::string> read_bytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved before the close, which may set errno itself.
      const int error = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(error)));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

bool is_regular_file_here(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// A missing file, a link and a failed read all give none, so master_asset_folder_id moves on to
// its next source instead of failing.
std::optional<std::string> read_small_text(const fs::path& path) {
  if (!is_regular_file_here(path)) return std::nullopt;
  auto text = read_text_lossy(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<std::string> master_asset_folder_id(const fs::path& project_root) {
  const fs::path metadata = project_root / "Metadata";
  if (auto workspace = read_small_text(metadata / "Workspace.xml")) {
    const auto ids = relationship_destinations(*workspace, "masterAssetFolder");
    if (!ids.empty()) return ids.front();
  }
  auto listing = list_directory_kinds(metadata / "Asset");
  if (!listing) return std::nullopt;
  for (const DirectoryEntry& entry : *listing) {
    if (!entry.readable() || entry.is_link || entry.is_directory()) continue;
    if (!has_xml_extension(entry.name)) continue;
    auto text = read_small_text(metadata / "Asset" / entry.name);
    if (!text) continue;
    for (const XmlObject& object : parse_objects(*text)) {
      // With several such objects, the first in listing order decides.
      if (object.class_name == "MasterAssetFolder") return std::string(object.id);
    }
  }
  return std::nullopt;
}

std::optional<MasterAssetFolderMove> master_asset_folder_move(const fs::path& target_root,
                                                              const fs::path& donor_root) {
  auto to = master_asset_folder_id(target_root);
  if (!to) return std::nullopt;
  auto from = master_asset_folder_id(donor_root);
  if (!from || *from == *to) return std::nullopt;
  return MasterAssetFolderMove{std::move(*from), std::move(*to)};
}

std::optional<std::string> retarget_master_asset_folder(std::string_view text,
                                                        const MasterAssetFolderMove& move) {
  // The id is matched with both tags around it, so a longer id that merely begins with move.from
  // is left alone.
  const std::string wanted = "<destination>" + move.from + "</destination>";
  std::string out;
  // Offset in text up to which out is complete. Each replacement moves it past a tag, so zero
  // after the loops means nothing was replaced.
  std::size_t copied = 0;
  for (std::size_t open = text.find(RELATIONSHIP_OPEN); open != std::string_view::npos;
       open = text.find(RELATIONSHIP_OPEN, open + RELATIONSHIP_OPEN.size())) {
    const std::size_t close = text.find(RELATIONSHIP_CLOSE, open);
    if (close == std::string_view::npos) break;
    for (std::size_t at = text.find(wanted, open); at != std::string_view::npos && at < close;
         at = text.find(wanted, at + wanted.size())) {
      // Only the id between the tags is swapped. With a match at 100, the 13-character tag puts
      // id_at at 113, and a 38-character move.from sets copied to 151, where the next append
      // starts.
      const std::size_t id_at = at + std::string_view("<destination>").size();
      out.append(text.substr(copied, id_at - copied));
      out.append(move.to);
      copied = id_at + move.from.size();
    }
  }
  if (copied == 0) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

bool is_metadata_file_destination(std::string_view destination) {
  return destination.starts_with("Metadata/") && has_xml_extension(destination);
}

std::expected<std::optional<std::string>, std::string> retargeted_source_bytes(
    const fs::path& source, const MasterAssetFolderMove& move) {
  auto bytes = read_bytes(source);
  if (!bytes) return std::unexpected(path_to_string(source) + ": " + bytes.error());
  return retarget_master_asset_folder(*bytes, move);
}

}  // namespace tolvaric::fmod
