#include "fmod/project_files/project_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>

namespace tolvaric::fmod {

namespace fs = std::filesystem;

bool is_safe_object_file_stem(std::string_view id) {
  if (id.empty() || id == ".") return false;
  // A plain loop: find_first_of looks each character up in the set with a call of its own.
  const bool separator = std::ranges::any_of(
      id, [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
  return !separator && id.find("..") == std::string_view::npos;
}

bool is_plain_relative_path(std::string_view relative) {
  while (true) {
    const std::size_t separator = relative.find('/');
    const std::string_view name = relative.substr(0, separator);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos) {
      return false;
    }
    if (separator == std::string_view::npos) return true;
    relative.remove_prefix(separator + 1);
  }
}

std::optional<fs::path> object_metadata_file(const fs::path& folder, std::string_view id) {
  if (!is_safe_object_file_stem(id)) return std::nullopt;
  std::string name(id);
  name += ".xml";
  return folder / name;
}

fs::path lexical_join(const fs::path& root, std::string_view relative) {
  std::string rel(relative);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  const fs::path joined = rel.empty() ? root : root / fs::path(rel);
  fs::path out;
  std::vector<fs::path> names;
  bool absolute = false;
  for (const fs::path& part : joined) {
    const std::string& text = part.native();
    if (text == "/") {
      absolute = true;
      names.clear();
    } else if (text.empty() || text == ".") {
      continue;
    } else if (text == "..") {
      // Above the file-system root nothing is left to remove; a relative path keeps the "..".
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!absolute) {
        names.emplace_back("..");
      }
    } else {
      names.push_back(part);
    }
  }
  if (absolute) out = "/";
  for (const fs::path& name : names)
    out /= name;
  return out;
}

namespace {

std::vector<std::string> components_of(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : lexical_join(path, ""))
    parts.push_back(part.native());
  return parts;
}

// What the kernel allows on one lookup before it reports a loop.
constexpr int MAX_LINKS_FOLLOWED = 40;

// Where the path really lands, as the components of an absolute path, with every link along it
// followed the way opening it would: a link's target is read even when it names nothing (a file
// created through a dangling link appears at its target), and what does not exist is taken as
// written. None when that place cannot be known: a loop of links, or a folder that cannot be
// searched.
std::optional<std::vector<std::string>> real_location(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  std::deque<std::string> pending;
  for (const fs::path& part : absolute) {
    if (part.native() != "/") pending.push_back(part.native());
  }
  std::vector<std::string> landed;
  int links_followed = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // landed holds no link, so its last name's parent is the real parent.
      if (!landed.empty()) landed.pop_back();
      continue;
    }
    std::string candidate;
    for (const std::string& done : landed)
      candidate.append("/").append(done);
    candidate.append("/").append(name);
    struct stat metadata {};
    if (::lstat(candidate.c_str(), &metadata) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
      landed.push_back(std::move(name));
      continue;
    }
    if (!S_ISLNK(metadata.st_mode)) {
      landed.push_back(std::move(name));
      continue;
    }
    if (++links_followed > MAX_LINKS_FOLLOWED) return std::nullopt;
    const fs::path target = fs::read_symlink(candidate, error);
    if (error) return std::nullopt;
    if (target.is_absolute()) landed.clear();
    std::vector<std::string> target_names;
    for (const fs::path& part : target) {
      if (part.native() != "/") target_names.push_back(part.native());
    }
    pending.insert(pending.begin(), target_names.begin(), target_names.end());
  }
  return landed;
}

}  // namespace

bool path_starts_with(const fs::path& path, const fs::path& root) {
  const std::vector<std::string> p = components_of(path);
  const std::vector<std::string> r = components_of(root);
  if (r.size() > p.size()) return false;
  return std::equal(r.begin(), r.end(), p.begin());
}

std::expected<fs::path, std::string> resolve_project_path(const fs::path& root,
                                                          std::string_view relative) {
  // One lookup: holding the root open would cost more than it saves.
  return ProjectPathResolver(root, ProjectPathResolver::WithoutRootHandle{}).resolve(relative);
}

OpenedProjectFile::~OpenedProjectFile() {
  if (fd_ >= 0) ::close(fd_);
}

ProjectPathResolver::ProjectPathResolver(fs::path root, WithoutRootHandle)
    : root_(std::move(root)) {
  for (const fs::path& part : lexical_join(root_, "")) {
    if (part.native() == "/") {
      root_absolute_ = true;
    } else {
      root_names_.push_back(part.native());
    }
  }
  root_text_ = root_absolute_ ? "/" : "";
  for (std::size_t i = 0; i < root_names_.size(); ++i) {
    if (i > 0) root_text_ += '/';
    root_text_ += root_names_[i];
  }
}

ProjectPathResolver::ProjectPathResolver(fs::path root)
    : ProjectPathResolver(std::move(root), WithoutRootHandle{}) {
  // The lexical root, as every path this resolver gives starts with it.
  root_fd_ =
      ::open(root_text_.empty() ? "." : root_text_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ProjectPathResolver::~ProjectPathResolver() {
  for (const auto& [folder, real] : real_folders_) {
    if (real.fd >= 0) ::close(real.fd);
  }
  if (root_fd_ >= 0) ::close(root_fd_);
}

std::optional<int> ProjectPathResolver::known_real_folder(std::string_view below_root) const {
  {
    std::shared_lock read(lock_);
    const auto found = real_folders_.find(below_root);
    if (found == real_folders_.end()) return std::nullopt;
    if (found->second.fd != NOT_OPENED_YET) return found->second.fd;
  }
  std::unique_lock write(lock_);
  const auto found = real_folders_.find(below_root);
  RealFolder& real = found->second;
  if (real.fd != NOT_OPENED_YET) return real.fd;
  real.fd = -1;
  if (root_fd_ < 0 || held_folders_ >= MAX_HELD_FOLDERS) return real.fd;
  // Held only when what opens is the very folder the walk looked at: no link put in its place
  // since (O_NOFOLLOW), the same device and inode.
  const int fd =
      ::openat(root_fd_, found->first.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return real.fd;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != real.device || opened.st_ino != real.inode) {
    ::close(fd);
    return real.fd;
  }
  held_folders_ += 1;
  real.fd = fd;
  return real.fd;
}

bool ProjectPathResolver::is_known_real_folder(std::string_view below_root) const {
  std::shared_lock read(lock_);
  return real_folders_.contains(below_root);
}

void ProjectPathResolver::remember_real_folder(std::string below_root,
                                               const struct stat& metadata) const {
  std::unique_lock write(lock_);
  real_folders_.try_emplace(std::move(below_root),
                            RealFolder{NOT_OPENED_YET, metadata.st_dev, metadata.st_ino});
}

std::expected<ProjectPathResolver::Joined, std::string> ProjectPathResolver::join(
    std::string_view relative) const {
  auto refuse = [&] {
    return std::unexpected(std::string(PATH_OUTSIDE_PROJECT) + std::string(relative));
  };
  if (relative.starts_with('/') || relative.starts_with('\\')) return refuse();
  // The root's components were resolved once; the relative names join them as plain texts, each
  // ".." taking the last one back off.
  Joined joined;
  joined.path.reserve(root_text_.size() + 1 + relative.size());
  joined.path = root_text_;
  joined.below = root_text_.size() + (root_names_.empty() ? 0 : 1);
  std::string_view rest = relative;
  while (!rest.empty()) {
    const auto at = std::ranges::find_if(rest, [](char c) { return c == '/' || c == '\\'; });
    const std::size_t separator =
        at == rest.end() ? std::string_view::npos : static_cast<std::size_t>(at - rest.begin());
    const std::string_view name = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (joined.names == 0) return refuse();
      joined.names -= 1;
      joined.path.resize(joined.names == 0 ? root_text_.size() : joined.path.rfind('/'));
      continue;
    }
    if (joined.names > 0 || !root_names_.empty()) joined.path += '/';
    joined.path += name;
    joined.names += 1;
  }
  return joined;
}

std::expected<ProjectPathResolver::Walk, std::string> ProjectPathResolver::walk(
    std::string_view relative) const {
  auto refuse = [&] {
    return std::unexpected(std::string(PATH_OUTSIDE_PROJECT) + std::string(relative));
  };
  auto joined_names = join(relative);
  if (!joined_names) return std::unexpected(joined_names.error());
  std::string& path = joined_names->path;
  const std::size_t below = joined_names->below;
  const std::size_t count = joined_names->names;

  // Only a link below the root can lead elsewhere; the links of the root's own path move both
  // sides alike. The full resolution runs only when such a link is met. A folder is remembered
  // only after every folder above it proved real, so a remembered parent vouches for them all.
  Walk walk;
  std::size_t first = 0;
  std::size_t name_start = below;
  // The leaf is looked up from its folder's descriptor when that folder is held open.
  int leaf_folder = -1;
  if (count >= 2) {
    const std::size_t leaf_separator = path.rfind('/');
    if (const auto folder =
            known_real_folder(std::string_view(path).substr(below, leaf_separator - below))) {
      first = count - 1;
      name_start = leaf_separator + 1;
      leaf_folder = *folder;
    } else {
      // The walk starts below the deepest folder on the way already proved real: the folders
      // above it are not looked at again for every new folder beside them.
      std::size_t separator = leaf_separator;
      for (std::size_t names = count - 2; names >= 1; --names) {
        separator = path.rfind('/', separator - 1);
        if (separator < below || separator == std::string::npos) break;
        if (is_known_real_folder(std::string_view(path).substr(below, separator - below))) {
          first = names;
          name_start = separator + 1;
          break;
        }
      }
    }
  }
  for (std::size_t i = first; i < count; ++i) {
    const bool leaf = i + 1 == count;
    const std::size_t name_end = leaf ? path.size() : path.find('/', name_start);
    // The path up to this name is looked at in place: its separator stands in for the end.
    if (!leaf) path[name_end] = '\0';
    struct stat metadata {};
    int status = 0;
    if (leaf_folder >= 0) {
      status = ::fstatat(leaf_folder, path.c_str() + name_start, &metadata, AT_SYMLINK_NOFOLLOW);
    } else if (root_fd_ >= 0) {
      status = ::fstatat(root_fd_, path.c_str() + below, &metadata, AT_SYMLINK_NOFOLLOW);
    } else {
      status = ::lstat(path.c_str(), &metadata);
    }
    const int error = errno;
    if (!leaf) path[name_end] = '/';
    if (status != 0) {
      // Below a name that does not exist (or is no folder) no link can lie; any other failure
      // leaves unknown whether one does.
      if (error == ENOENT || error == ENOTDIR) break;
      return refuse();
    }
    if (S_ISLNK(metadata.st_mode)) {
      walk.throughLink = true;
      break;
    }
    if (leaf) {
      walk.leafIsRegular = S_ISREG(metadata.st_mode);
      walk.leafSize = static_cast<std::uint64_t>(metadata.st_size);
      walk.leafReached = true;
    } else if (S_ISDIR(metadata.st_mode)) {
      remember_real_folder(path.substr(below, name_end - below), metadata);
    }
    name_start = name_end + 1;
  }
  walk.path = std::move(path);
  if (walk.throughLink) {
    const auto real_root = real_location(root_);
    const auto real_path = real_location(fs::path(walk.path));
    if (!real_root || !real_path || real_root->size() > real_path->size() ||
        !std::equal(real_root->begin(), real_root->end(), real_path->begin())) {
      return refuse();
    }
  }
  return walk;
}

std::expected<fs::path, std::string> ProjectPathResolver::resolve(std::string_view relative) const {
  auto walked = walk(relative);
  if (!walked) return std::unexpected(walked.error());
  return fs::path(std::move(walked->path));
}

std::optional<ProjectPathResolver::PlainLeaf> ProjectPathResolver::plain_leaf(
    std::string_view relative) {
  const std::size_t separator = relative.rfind('/');
  if (separator == std::string_view::npos || !is_plain_relative_path(relative)) return std::nullopt;
  return PlainLeaf{relative.substr(0, separator), relative.substr(separator + 1)};
}

std::optional<std::uint64_t> ProjectPathResolver::regular_size_of(const Walk& walked) {
  if (walked.leafReached) {
    // The leaf itself is no link, so its lstat is what a stat would give.
    if (!walked.leafIsRegular) return std::nullopt;
    return walked.leafSize;
  }
  if (!walked.throughLink) return std::nullopt;
  struct stat metadata {};
  if (::stat(walked.path.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(metadata.st_size);
}

std::expected<std::optional<std::uint64_t>, std::string> ProjectPathResolver::regular_file_size(
    std::string_view relative) const {
  // A plain text whose folder is held open is looked up there by its last name, as the walk
  // would look it up, without the path being put together; any answer but a plain one takes the
  // walk.
  if (const std::optional<PlainLeaf> leaf = plain_leaf(relative); leaf && root_fd_ >= 0) {
    if (const std::optional<int> folder = known_real_folder(leaf->folder); folder && *folder >= 0) {
      const std::string name(leaf->name);
      struct stat metadata {};
      if (::fstatat(*folder, name.c_str(), &metadata, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISLNK(metadata.st_mode)) {
          if (!S_ISREG(metadata.st_mode)) return std::optional<std::uint64_t>{};
          return std::optional<std::uint64_t>{static_cast<std::uint64_t>(metadata.st_size)};
        }
      } else if (errno == ENOENT || errno == ENOTDIR) {
        return std::optional<std::uint64_t>{};
      }
    }
  }
  auto walked = walk(relative);
  if (!walked) return std::unexpected(walked.error());
  return regular_size_of(*walked);
}

}  // namespace tolvaric::fmod

namespace tolvaric::fmod {

std::optional<ProjectPathResolver::NameInFolder> ProjectPathResolver::name_in_known_folder(
    std::string_view relative) const {
  if (root_fd_ < 0) return std::nullopt;
  // A plain text below the root is the names join would give.
  if (const std::optional<PlainLeaf> leaf = plain_leaf(relative)) {
    const auto folder = known_real_folder(leaf->folder);
    if (!folder) return std::nullopt;
    if (*folder >= 0) return NameInFolder{*folder, std::string(leaf->name)};
    return NameInFolder{root_fd_, std::string(relative)};
  }
  auto joined = join(relative);
  if (!joined) return std::nullopt;
  const std::string& path = joined->path;
  const std::size_t below = joined->below;
  if (joined->names == 0) return std::nullopt;
  // With the folder known to be real, a link could only be the last name.
  if (joined->names == 1) return NameInFolder{root_fd_, path.substr(below)};
  const std::size_t folder_end = path.rfind('/');
  const auto folder = known_real_folder(std::string_view(path).substr(below, folder_end - below));
  if (!folder) return std::nullopt;
  if (*folder >= 0) return NameInFolder{*folder, path.substr(folder_end + 1)};
  return NameInFolder{root_fd_, path.substr(below)};
}

std::expected<OpenedProjectFile, std::string> ProjectPathResolver::open_read_only(
    std::string_view relative) const {
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (auto name = name_in_known_folder(relative)) {
    // O_NOFOLLOW refuses a link as the last name; a refusal, or any other failure, takes the full
    // walk below.
    const int fd = ::openat(name->dirfd, name->name.c_str(), flags | O_NOFOLLOW);
    if (fd >= 0) return OpenedProjectFile(fd, 0);
  }
  auto walked = walk(relative);
  if (!walked) return std::unexpected(walked.error());
  const int fd = ::open(walked->path.c_str(), flags);
  return OpenedProjectFile(fd, fd < 0 ? errno : 0);
}

}  // namespace tolvaric::fmod
