/*
 * Creates a file system inside an ordinary file and mounts it on a folder, doing all the
 * formatting, mounting and unmounting through shell commands. MountedImage::make first checks that
 * FUSE and the needed tools are there, then sizes and formats the image, mounts it and confirms
 * the mount; the first failure ends it with a message. What has been set up so far is recorded in
 * the object, and the destructor undoes just that, so a half-finished make and a normal end share
 * one clean-up.
 */
#include "tools/engine_cli/file_system_image.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <system_error>

namespace tolvaric::testing {
namespace fs = std::filesystem;
namespace {

constexpr unsigned long FUSE_MAGIC = 0x65735546UL;

struct ShellRun {
  int status;
  std::string output;
};

// The status is the raw one from pclose, so only a comparison with 0 is meaningful here. It stays
// -1 when the shell could not be started.
ShellRun shell(const std::string& command) {
  ShellRun run{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.output.append(buffer.data(), got);
  run.status = ::pclose(pipe);
  // The output can then serve as an argument: losetup's "/dev/loop0\n" becomes "/dev/loop0".
  while (!run.output.empty() && (run.output.back() == '\n' || run.output.back() == ' '))
    run.output.pop_back();
  return run;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool on_path(const std::string& tool) {
  return shell("command -v " + shell_quoted(tool)).status == 0;
}

// With nothing mounted there, statfs describes the file system that holds the folder, so a plain
// folder on ext4 gives false.
bool fuse_mounted(const fs::path& folder) {
  struct statfs info {};
  return ::statfs(folder.c_str(), &info) == 0 &&
         static_cast<unsigned long>(info.f_type) == FUSE_MAGIC;
}

struct Tools {
  const char* make;     // the formatting tool
  const char* mount;    // the FUSE driver
  const char* package;  // the Debian package of the driver
  std::string make_command;
};

}  // namespace

const char* image_kind_name(ImageKind kind) {
  switch (kind) {
    case ImageKind::Ntfs:
      return "ntfs";
    case ImageKind::Exfat:
      return "exfat";
    case ImageKind::Fat:
      return "fat";
  }
  return "?";
}

std::expected<std::unique_ptr<MountedImage>, std::string> MountedImage::make(ImageKind kind,
                                                                             const fs::path& folder,
                                                                             int megabytes) {
  // Opening the device also catches one that exists but may not be used by this user.
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    return std::unexpected("FUSE cannot be used here: /dev/fuse cannot be opened (" +
                           std::error_code(errno, std::generic_category()).message() + ")");
  }
  ::close(fuse);

  const fs::path image = folder / (std::string(image_kind_name(kind)) + ".img");
  const std::string img = shell_quoted(image.string());
  Tools tools{};
  switch (kind) {
    case ImageKind::Ntfs:
      // -F makes mkntfs accept a regular file in place of a block device.
      tools = {"mkntfs", "ntfs-3g", "ntfs-3g", "mkntfs -F -f -q " + img};
      break;
    case ImageKind::Exfat:
      tools = {"mkfs.exfat", "mount.exfat-fuse", "exfat-fuse and exfatprogs", "mkfs.exfat " + img};
      break;
    case ImageKind::Fat:
      tools = {"mkfs.fat", "fusefat", "fusefat and dosfstools", "mkfs.fat " + img};
      break;
  }
  for (const char* tool : {tools.make, tools.mount}) {
    if (!on_path(tool)) {
      return std::unexpected(std::string(tool) + " is not installed (scripts/setup installs " +
                             tools.package + ")");
    }
  }

  // Held from here on so that every early return below runs the destructor. The constructor is
  // private, which rules out std::make_unique.
  std::unique_ptr<MountedImage> mounted(new MountedImage());
  mounted->mount_ = folder / "mnt";
  std::error_code error;
  fs::create_directories(mounted->mount_, error);
  if (error) return std::unexpected(mounted->mount_.string() + ": " + error.message());
  // truncate gives the file its length before the formatting tool reads it, 48 giving "-s 48M"; &&
  // skips formatting if that fails.
  if (const ShellRun made = shell("truncate -s " + std::to_string(megabytes) + "M " + img + " && " +
                                  tools.make_command);
      made.status != 0) {
    return std::unexpected(std::string(tools.make) + " failed: " + made.output);
  }

  const std::string mnt = shell_quoted(mounted->mount_.string());
  ShellRun mount{-1, {}};
  switch (kind) {
    case ImageKind::Ntfs:
      mount = shell("ntfs-3g " + img + " " + mnt);
      break;
    case ImageKind::Fat:
      mount = shell("fusefat -o rw+ " + img + " " + mnt);
      break;
    case ImageKind::Exfat:
      mount = shell("mount.exfat-fuse " + img + " " + mnt);
      // Run by root, exfat-fuse mounts as "fuseblk", which takes a block device, never a file: the
      // image is then given one through a loop device.
      if (mount.status != 0 && mount.output.find("Block device required") != std::string::npos) {
        const ShellRun loop = shell("losetup --find --show " + img);
        if (loop.status != 0) {
          return std::unexpected(
              "exfat-fuse needs a block device when run by root, and no loop "
              "device could be set up: " +
              loop.output);
        }
        // Stored before the second attempt, so the device is detached even if that mount fails
        // too.
        mounted->loop_device_ = loop.output;
        mount = shell("mount.exfat-fuse " + shell_quoted(loop.output) + " " + mnt);
      }
      break;
  }
  if (mount.status != 0 || !fuse_mounted(mounted->mount_)) {
    return std::unexpected(std::string(tools.mount) +
                           " could not mount the image: " + mount.output);
  }
  mounted->mounted_ = true;
  return mounted;
}

// The order matters: the mount uses the loop device, so it has to go first. umount is the fallback
// when fusermount fails.
MountedImage::~MountedImage() {
  if (mounted_) {
    const std::string mnt = shell_quoted(mount_.string());
    if (shell("fusermount -u " + mnt).status != 0) shell("umount " + mnt);
  }
  if (!loop_device_.empty()) shell("losetup --detach " + shell_quoted(loop_device_));
}

}  // namespace tolvaric::testing
