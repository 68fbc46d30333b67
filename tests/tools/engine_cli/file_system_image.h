#pragma once
// A small file system image made and mounted through FUSE by a test, as a game drive shared with
// Windows is mounted on Linux: NTFS through ntfs-3g, exFAT through exfat-fuse, FAT through fusefat.
// Unmounted (and its loop device, if it needed one, let go) on destruction.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace tolvaric::testing {

enum class ImageKind { Ntfs, Exfat, Fat };

const char* image_kind_name(ImageKind kind);

class MountedImage {
 public:
  // Makes an image of `megabytes` in `folder` and mounts it at `folder / "mnt"`. The error says why
  // it could not be done (no usable /dev/fuse, a tool missing, the mount refused); the caller skips
  // with it.
  static std::expected<std::unique_ptr<MountedImage>, std::string> make(
      ImageKind kind, const std::filesystem::path& folder, int megabytes);
  ~MountedImage();
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  const std::filesystem::path& root() const { return mount_; }

 private:
  MountedImage() = default;

  std::filesystem::path mount_;
  std::string loop_device_;
  bool mounted_ = false;
};

}  // namespace tolvaric::testing
