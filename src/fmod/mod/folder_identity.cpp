#include "fmod/mod/folder_identity.h"

#include <sys/stat.h>

#include <optional>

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

}  // namespace

bool same_folder_on_disk(const fs::path& a, const fs::path& b) {
  const auto first = identity_of(a);
  return first && first == identity_of(b);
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
  return !error && walk_up(real);
}

}  // namespace tolvaric::fmod
