#pragma once
// Turning texts read from a modder's metadata or a plan (object ids, asset and file paths) into
// paths of files inside the project, without ever letting such a text lead outside it. This is
// the one place that decides whether a path stays inside its project; every stage asks it.

#include "support/message_catalogue.h"

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvaric::fmod {

// The message of a path that would leave its project; the offending relative text follows it.
inline constexpr std::string_view PATH_OUTSIDE_PROJECT = messages::PATH_OUTSIDE_PROJECT_PREFIX;

// Whether an id taken from metadata may become (part of) a file name: not empty, not ".", and
// without "/", "\", ":", NUL or "..". Ids of FMOD Studio projects are GUIDs in braces; anything
// else that could address another folder is treated as an id without a file. Every stage that
// puts an id into a file name asks this one test.
bool is_safe_object_file_stem(std::string_view id);

// Whether the relative text is plain: names joined by single "/", none of them empty, "." or
// "..", and no "\". The resolver joins such a text to its root unchanged.
bool is_plain_relative_path(std::string_view relative);

// "<folder>/<id>.xml" when the id is safe, none otherwise.
std::optional<std::filesystem::path> object_metadata_file(const std::filesystem::path& folder,
                                                          std::string_view id);

// The root joined with the relative text ("\" read as a separator), "." and ".." resolved
// lexically; a ".." never climbs above the file-system root. Never touches the disk.
std::filesystem::path lexical_join(const std::filesystem::path& root, std::string_view relative);

// Whether root's components (after lexical resolution) lead path's components, compared exactly:
// file names are case-sensitive here, so a case-folded test would let a sibling folder pass.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& root);

// The relative text joined inside root ("\" read as a separator, "." and ".." resolved), or
// "Caminho fora do projeto bloqueado: " + the text as passed when it would not stay inside:
// - the text is rooted (starts with "/" or "\"): metadata paths are relative, and callers that
//   read a leading separator as "the project's top" strip it themselves;
// - a ".." climbs above root at any point, even if later names lead back in;
// - a symbolic link on the way lands outside the real root, dangling links included (a new file
//   written there would be created at the link's target);
// - where the path lands cannot be known: a loop of links, or a folder that cannot be searched.
// "" and "." give root itself. The existence of the file itself is not tested.
[[nodiscard]] std::expected<std::filesystem::path, std::string> resolve_project_path(
    const std::filesystem::path& root, std::string_view relative);

// A file opened read-only, or the error number of the open that failed; closes what it holds.
class OpenedProjectFile {
 public:
  OpenedProjectFile(int fd, int error) : fd_(fd), error_(error) {}
  OpenedProjectFile(OpenedProjectFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}
  OpenedProjectFile(const OpenedProjectFile&) = delete;
  OpenedProjectFile& operator=(const OpenedProjectFile&) = delete;
  OpenedProjectFile& operator=(OpenedProjectFile&&) = delete;
  ~OpenedProjectFile();

  // -1 when the open failed.
  int fd() const { return fd_; }
  int error() const { return error_; }

 private:
  int fd_;
  int error_;
};

// resolve_project_path for the many paths of one stage under one root: a folder below the root
// once seen to be a real folder (no link) is not looked at again, so a file costs one lstat
// instead of one per path component; the root is held open, so the system looks up only the
// names below it. Made for one stage's run, which takes the project not to change meanwhile.
// Safe to share between worker threads.
class ProjectPathResolver {
 public:
  explicit ProjectPathResolver(std::filesystem::path root);
  ~ProjectPathResolver();
  ProjectPathResolver(const ProjectPathResolver&) = delete;
  ProjectPathResolver& operator=(const ProjectPathResolver&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // The most folders one resolver holds open. Looking a file up from its own folder costs the
  // system one name instead of one per folder on the way; the number is bounded since a project
  // may have thousands of folders and the process only so many descriptors. Folders past it are
  // looked up from the root.
  static constexpr std::size_t MAX_HELD_FOLDERS = 128;

  // What resolve_project_path gives for this root.
  [[nodiscard]] std::expected<std::filesystem::path, std::string> resolve(
      std::string_view relative) const;

  // The size of the regular file there (links followed), none for anything else or an
  // unreadable path; the refusal of resolve for a path outside the root.
  [[nodiscard]] std::expected<std::optional<std::uint64_t>, std::string> regular_file_size(
      std::string_view relative) const;

  // The file there opened read-only (O_NONBLOCK, so a FIFO does not wait for a writer), or the
  // open's error number; the refusal of resolve for a path outside the root. Once the folder
  // holding it is known to be real, the open itself refuses a link as the last name and stands in
  // for its lstat.
  [[nodiscard]] std::expected<OpenedProjectFile, std::string> open_read_only(
      std::string_view relative) const;

  // A name below an open folder: the folder holding the file when this resolver holds it open,
  // else the root, with the names below it. The descriptor is the resolver's own, open while the
  // resolver lives.
  struct NameInFolder {
    int dirfd = -1;
    std::string name;
  };
  // The open folder and name that open_read_only opens in one call: none when it takes the longer
  // way (the folder holding it not yet known to be real, the text refused, or no root folder held
  // open). For callers that hand many opens to the system at once; whatever such an open gives
  // other than a plain answer is left to open_read_only.
  std::optional<NameInFolder> name_in_known_folder(std::string_view relative) const;

 private:
  friend std::expected<std::filesystem::path, std::string> resolve_project_path(
      const std::filesystem::path& root, std::string_view relative);
  struct WithoutRootHandle {};
  ProjectPathResolver(std::filesystem::path root, WithoutRootHandle);

  // The whole path: the root's text, then the names below the root after lexical resolution,
  // joined with "/"; the refusal when a ".." climbs above the root or the text is rooted. Names
  // hold no "/", so the separators after `below` end them.
  struct Joined {
    std::string path;
    std::size_t below = 0;  // where the names below the root start in path, when there are any
    std::size_t names = 0;  // how many there are
  };
  [[nodiscard]] std::expected<Joined, std::string> join(std::string_view relative) const;

  struct Walk {
    std::string path;
    bool throughLink = false;
    // The leaf's own lstat, when the walk reached it and it is no link.
    bool leafReached = false;
    bool leafIsRegular = false;
    std::uint64_t leafSize = 0;
  };
  [[nodiscard]] std::expected<Walk, std::string> walk(std::string_view relative) const;
  static std::optional<std::uint64_t> regular_size_of(const Walk& walked);
  // For a plain text of two names at least: the folder below the root that holds its last name
  // (the text up to its last "/") and that name.
  struct PlainLeaf {
    std::string_view folder;
    std::string_view name;
  };
  static std::optional<PlainLeaf> plain_leaf(std::string_view relative);
  // Whether the folder (its names below the root, joined with "/") is known to be real, and the
  // descriptor it is held open by (-1 when it is not held). A folder is opened the first time it
  // is asked for here, so that a resolver made for one lookup opens none, while fewer than
  // MAX_HELD_FOLDERS are held.
  std::optional<int> known_real_folder(std::string_view below_root) const;
  // Whether the folder is known to be real, without opening it.
  bool is_known_real_folder(std::string_view below_root) const;
  // Remembers a folder the walk just found to be real (`metadata` its lstat).
  void remember_real_folder(std::string below_root, const struct stat& metadata) const;

  static constexpr int NOT_OPENED_YET = -2;
  struct RealFolder {
    int fd = NOT_OPENED_YET;  // -1: not held
    dev_t device = 0;         // what the walk saw there, to be found again when it is opened
    ino_t inode = 0;
  };

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  std::filesystem::path root_;
  // The root opened as a place to look names up from (O_PATH), -1 when it could not be or for a
  // single lookup.
  int root_fd_ = -1;
  // The root's components after lexical resolution, and whether it starts at "/".
  std::vector<std::string> root_names_;
  bool root_absolute_ = false;
  // The root's components joined with "/" (after a "/" when it starts there): every path this
  // resolver gives starts with it.
  std::string root_text_;
  mutable std::shared_mutex lock_;
  // The folders known to be real, by their names below the root, each with the descriptor that
  // holds it open (O_PATH) once asked for (see MAX_HELD_FOLDERS).
  mutable std::unordered_map<std::string, RealFolder, TextHash, std::equal_to<>> real_folders_;
  mutable std::size_t held_folders_ = 0;
};

}  // namespace tolvaric::fmod
