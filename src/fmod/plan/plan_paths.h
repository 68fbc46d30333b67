#pragma once
// Path texts of a plan: the stored relative form, comparison keys, lexical joins that stay inside
// a project folder, and the small name helpers the plan stages share. Only resolve_project_path
// and ProjectPathResolver look at the disk (to refuse a path that leaves its project through a
// symbolic link).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

// The message of a path that would leave its project; the offending relative text follows it.
inline constexpr std::string_view PATH_OUTSIDE_PROJECT = "Caminho fora do projeto bloqueado: ";

// "\" becomes "/", leading "/" go, then one leading "./" goes; nothing else changes.
std::string normalize_relative_path(std::string_view text);

// White space trimmed, "\" made "/", leading and trailing "/" removed, Unicode lower-cased.
std::string normalize_path_key(std::string_view text);

// The root joined with the relative text ("\" read as a separator), "." and ".." resolved
// lexically; a ".." never climbs above the file-system root. Never touches the disk.
std::filesystem::path lexical_join(const std::filesystem::path& root, std::string_view relative);

// Whether root's components (after lexical resolution) lead path's components, compared exactly:
// file names are case-sensitive here, so a case-folded test would let a sibling folder pass.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& root);

// The relative text joined inside root, or "Caminho fora do projeto bloqueado: " + the text as
// passed when the result lies outside root, lexically or through a symbolic link on the way.
std::expected<std::filesystem::path, std::string> resolve_project_path(
    const std::filesystem::path& root, std::string_view relative);

// resolve_project_path for the many paths of one stage under one root: a folder below the root
// once seen to be a real folder (no link) is not looked at again, so a file costs one lstat
// instead of one per path component. Made for one stage's run, which takes the project not to
// change meanwhile. Safe to share between worker threads.
class ProjectPathResolver {
 public:
  explicit ProjectPathResolver(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }

  // What resolve_project_path gives for this root.
  std::expected<std::filesystem::path, std::string> resolve(std::string_view relative) const;

  // The size of the regular file there (links followed), none for anything else or an
  // unreadable path; the refusal of resolve for a path outside the root.
  std::expected<std::optional<std::uint64_t>, std::string> regular_file_size(
      std::string_view relative) const;

 private:
  struct Walk {
    std::filesystem::path joined;
    bool throughLink = false;
    // The leaf's own lstat, when the walk reached it and it is no link.
    bool leafReached = false;
    bool leafIsRegular = false;
    std::uint64_t leafSize = 0;
  };
  std::expected<Walk, std::string> walk(std::string_view relative) const;
  bool known_real_folder(std::string_view path) const;
  void remember_real_folder(std::string path) const;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  std::filesystem::path root_;
  // The root's components after lexical resolution, and whether it starts at "/".
  std::vector<std::string> root_names_;
  bool root_absolute_ = false;
  mutable std::shared_mutex lock_;
  mutable std::unordered_set<std::string, TextHash, std::equal_to<>> real_folders_;
};

// The text after a leading "assets/" (ASCII case ignored), or none.
std::optional<std::string> strip_assets_prefix(std::string_view text);

// normalize_relative_path, then a leading "assets/" removed when present.
std::string asset_relative_path(std::string_view text);

// The text before a suffix that ends it (ASCII letters folded), or none.
std::optional<std::string> strip_suffix_ignore_ascii_case(std::string_view text,
                                                          std::string_view suffix);

// The last "/"-separated component (trailing "/" ignored) without an exact, case-sensitive suffix;
// a component equal to the suffix stays whole.
std::string base_name_without_suffix(std::string_view relative, std::string_view suffix);

// The non-empty texts joined with "/" and normalised like a POSIX path; "" becomes ".".
std::string normalize_joined_path(const std::vector<std::string>& parts);

// ".cache/" + the audio id + ".pdc".
std::string cache_pdc_path(std::string_view audio_id);

// Whether normalize_path_key(text) equals the prefix key or continues it with "/".
bool path_key_under_prefix(std::string_view text, std::string_view prefix_key);

// Binary search of normalize_path_key(text) in a list sorted by bytes.
bool sorted_keys_contain(const std::vector<std::string>& sorted_keys, std::string_view text);

}  // namespace tolvaric::fmod
