#pragma once
// The update package on disk: downloaded into a file of its own beside the installed tree (the
// folder an update must be able to write anyway), never held whole in memory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tolvaric::updates {

// A read-only mapping of a whole file; its pages come from the file, not from the heap.
class MappedFile {
 public:
  [[nodiscard]] static std::expected<MappedFile, std::string> open(
      const std::filesystem::path& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  ~MappedFile();
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A package file named "<tree>.download-XXXXXX" beside the tree, removed when the object goes.
class PackageFile {
 public:
  [[nodiscard]] static std::expected<PackageFile, std::string> create_beside(
      const std::filesystem::path& tree_root);
  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  PackageFile(const PackageFile&) = delete;
  ~PackageFile();

  [[nodiscard]] std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
  // Closes the file once the last byte is written.
  [[nodiscard]] std::expected<void, std::string> finish();
  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }
  // Removes the file now (before a process exit that runs no destructors).
  void remove();

 private:
  PackageFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace tolvaric::updates
