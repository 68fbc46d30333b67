/*
 * Swaps the installed program tree for one unpacked from an update package, and starts programs
 * detached. find_installed_tree decides whether a program sits in a replaceable tree, and its
 * result is what replace_installed_tree needs. Both overloads of that pass an unpacking function
 * to replace_with, which unpacks beside the tree, checks the result and only then touches the
 * installed path.
 */
#include "updates/installer.h"

#include "updates/archive.h"
#include "updates/file_error.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>

// POSIX leaves this declaration to the program; start_detached hands it on so the child inherits
// the environment.
extern char** environ;

namespace tolvaric::updates {
namespace {

namespace fs = std::filesystem;

// lstat does not follow links, so a symbolic link to a program is refused. 0100 is the owner's
// execute bit.
bool is_executable_file(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0100) != 0;
}

void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

// For /opt/app/bin/tool the root is /opt/app and the program bin/tool. Write access is asked of
// /opt, because a rename changes the entries of the surrounding folder.
std::optional<InstalledTree> find_installed_tree(const fs::path& program) {
  if (program.empty() || !program.is_absolute()) return std::nullopt;
  const fs::path folder = program.parent_path();
  if (folder.filename() != "bin") return std::nullopt;
  const fs::path root = folder.parent_path();
  struct stat info {};
  const fs::path marker = root / kInstalledTreeMarker;
  if (::lstat(marker.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  if (::access(root.parent_path().c_str(), W_OK) != 0) return std::nullopt;
  return InstalledTree{root, fs::path("bin") / program.filename()};
}

namespace {

[[nodiscard]] std::expected<fs::path, std::string> replace_with(
    const InstalledTree& tree,
    const std::function<std::expected<void, std::string>(const fs::path&)>& unpack) {
  // Staging next to the root keeps both on one file system in the usual case, which rename
  // requires. mkdtemp fills in the X characters in place.
  std::string staging_template = tree.root.string() + ".update-XXXXXX";
  if (::mkdtemp(staging_template.data()) == nullptr)
    return std::unexpected(file_error_text(staging_template, errno));
  // mkdtemp creates the folder with mode 0700. It will become the installed root, so it is opened
  // to other users for reading.
  const fs::path staging = staging_template;
  ::chmod(staging.c_str(), 0755);

  if (auto unpacked = unpack(staging); !unpacked) {
    remove_tree(staging);
    return std::unexpected(unpacked.error());
  }
  struct stat info {};
  const fs::path marker = staging / kInstalledTreeMarker;
  // The last check before the installed tree is touched: a package without the marker could not be
  // recognised for its next update.
  if (::lstat(marker.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !is_executable_file(staging / tree.program)) {
    remove_tree(staging);
    return std::unexpected("The update package does not hold an installed program tree with " +
                           tree.program.string());
  }

  // One atomic exchange: at every instant the installed path holds a whole tree.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, tree.root.c_str(), RENAME_EXCHANGE) != 0) {
    // Saved at once, because remove_tree may change errno.
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) {
      remove_tree(staging);
      return std::unexpected(file_error_text(tree.root, error));
    }
    // Some file systems cannot exchange: move the old tree aside, then the new one in.
    std::string aside_template = tree.root.string() + ".previous-XXXXXX";
    // Creating and removing the folder yields an unused name for the old tree.
    if (::mkdtemp(aside_template.data()) == nullptr || ::rmdir(aside_template.c_str()) != 0) {
      remove_tree(staging);
      return std::unexpected(file_error_text(aside_template, errno));
    }
    if (::rename(tree.root.c_str(), aside_template.c_str()) != 0) {
      const int rename_error = errno;
      remove_tree(staging);
      return std::unexpected(file_error_text(tree.root, rename_error));
    }
    // Since the rename above, nothing stands at the installed path. If this one fails, the old
    // tree is renamed back before the staging folder is cleared.
    if (::rename(staging.c_str(), tree.root.c_str()) != 0) {
      const int rename_error = errno;
      ::rename(aside_template.c_str(), tree.root.c_str());
      remove_tree(staging);
      return std::unexpected(file_error_text(tree.root, rename_error));
    }
    remove_tree(aside_template);
    return tree.root / tree.program;
  }
  // The staging path now holds the old tree; the running program keeps its open files.
  remove_tree(staging);
  return tree.root / tree.program;
}

}  // namespace

std::expected<fs::path, std::string> replace_installed_tree(const InstalledTree& tree,
                                                            std::span<const std::uint8_t> package) {
  return replace_with(tree,
                      [&](const fs::path& staging) { return extract_tar_gz(package, staging); });
}

std::expected<fs::path, std::string> replace_installed_tree(const InstalledTree& tree,
                                                            const fs::path& package) {
  return replace_with(
      tree, [&](const fs::path& staging) { return extract_tar_gz_file(package, staging); });
}

std::expected<void, std::string> start_detached(const fs::path& program) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A new session detaches the child from this program's terminal and process group.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawn returns its error number instead of setting errno, so the result is what gets
  // reported.
  const int error = ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return std::unexpected(file_error_text(program, error));
  return {};
}

}  // namespace tolvaric::updates
