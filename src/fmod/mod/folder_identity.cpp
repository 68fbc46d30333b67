#include "fmod/mod/folder_identity.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "support/unicode.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

// stat, not lstat: a link stands for what it points to.
std::optional<Identity> identity_of(const fs::path& path) {
  struct stat metadata {};
  if (path.empty() || ::stat(path.c_str(), &metadata) != 0) return std::nullopt;
  return Identity{metadata.st_dev, metadata.st_ino};
}

// File systems whose folders may find a name under another letter case than the one stored.
// FUSE covers ntfs-3g, exfat-fuse and fusefat alike, and many FUSE file systems do not fold case:
// there the listing below finds the name as written and nothing changes. The kernel's own FAT,
// exFAT and NTFS drivers fold case too, but give both spellings one inode.
bool may_fold_case(const fs::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x4d44UL:      // vfat, msdos
    case 0x2011bab0UL:  // exfat
    case 0x5346544eUL:  // ntfs
    case 0x7366746eUL:  // ntfs3 (folds with its "nocase" option)
    case 0x65735546UL:  // fuse, fuseblk
    case 0xff534d42UL:  // cifs
    case 0xfe534d42UL:  // smb2
    case 0x517bUL:      // smb
      return true;
    default:
      return false;
  }
}

// The name `folder` lists for the entry found by looking up `name` there.
std::optional<std::string> listed_name(const fs::path& folder, const std::string& name) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  const std::string folded = to_lower_unicode(name);
  std::optional<std::string> found;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    std::string listed = entries->path().filename().native();
    if (listed == name) return listed;
    if (to_lower_unicode(listed) != folded) continue;
    // Two names that fold alike, neither of them the one looked up: which one the file system
    // found cannot be told.
    if (found) return std::nullopt;
    found = listed;
  }
  if (error) return std::nullopt;
  return found;
}

std::optional<fs::path> real_location(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (!real) return std::nullopt;
  return fs::path(real.get());
}

// The deepest existing path at or above a path (its own names below it do not exist).
std::optional<fs::path> deepest_existing(const fs::path& path) {
  for (fs::path step = path.lexically_normal(); !step.empty(); step = step.parent_path()) {
    if (identity_of(step)) return step;
    if (step == step.parent_path()) break;
  }
  return std::nullopt;
}

bool starts_with_components(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> stored_spelling(const fs::path& path) {
  const auto real = real_location(path);
  if (!real) return std::nullopt;
  fs::path spelled = real->root_path();
  for (const fs::path& part : real->relative_path()) {
    if (part.empty()) continue;
    if (!may_fold_case(spelled)) {
      spelled /= part;
      continue;
    }
    const auto listed = listed_name(spelled, part.native());
    if (!listed) return std::nullopt;
    spelled /= *listed;
  }
  return spelled;
}

bool same_folder_on_disk(const fs::path& a, const fs::path& b) {
  const auto first = identity_of(a);
  const auto second = identity_of(b);
  if (!first || !second) return false;
  if (first == second) return true;
  if (first->device != second->device) return false;
  const auto first_spelled = stored_spelling(a);
  return first_spelled && first_spelled == stored_spelling(b);
}

bool lies_in_folder_on_disk(const fs::path& path, const fs::path& folder) {
  const auto wanted = identity_of(folder);
  if (!wanted) return false;
  const auto walk_up = [&wanted](fs::path step) {
    for (; !step.empty(); step = step.parent_path()) {
      if (identity_of(step) == wanted) return true;
      if (step == step.parent_path()) break;
    }
    return false;
  };
  // Up the text first ("alias/out" with alias -> the project is found at "alias"), then up the
  // real location, where a link further down ("link/out" with link -> project/inner) has been
  // followed and its own parents are the ones that count.
  if (walk_up(path)) return true;
  std::error_code error;
  const fs::path real = fs::weakly_canonical(path, error);
  if (!error && walk_up(real)) return true;
  // Last by the stored names, for "TARGET/out" on exfat-fuse, whose "TARGET" has an inode of its
  // own: the deepest existing folder above the path, spelled as stored, starts with the folder.
  const auto existing = deepest_existing(path);
  if (!existing) return false;
  const auto spelled = stored_spelling(*existing);
  const auto spelled_folder = stored_spelling(folder);
  return spelled && spelled_folder && starts_with_components(*spelled, *spelled_folder);
}

}  // namespace tolvaric::fmod
