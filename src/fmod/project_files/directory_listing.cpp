#include "fmod/project_files/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>

#include "fmod/project_files/file_times.h"
#include "fmod/project_files/system_error.h"

namespace tolvaric::fmod {
namespace {

// Upper-cased code points, so that "a.xml" and "A.XML" sit together whatever the file system's
// own order. Ill-formed bytes count as U+FFFD; the byte tie-break then keeps the order total.
std::u32string upper_case_key(const std::string& name) {
  std::u32string key;
  key.reserve(name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;
    key.push_back(static_cast<char32_t>(u_toupper(c)));
  }
  return key;
}

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool directory_name_is_less(const std::string& a, const std::string& b) {
  const auto key_a = upper_case_key(a);
  const auto key_b = upper_case_key(b);
  if (key_a != key_b) return key_a < key_b;
  return a < b;
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory(
    const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(system_error_text(error));
  }

  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* raw = ::readdir(dir.get());
    if (raw == nullptr) {
      if (errno != 0) return std::unexpected(system_error_text(errno));
      break;
    }
    if (std::strcmp(raw->d_name, ".") == 0 || std::strcmp(raw->d_name, "..") == 0) continue;
    DirectoryEntry entry;
    entry.name = raw->d_name;
    struct stat metadata {};
    if (::fstatat(fd, raw->d_name, &metadata, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.error = system_error_text(errno);
    } else {
      entry.kind = kind_of(metadata.st_mode);
      entry.is_link = entry.kind == EntryKind::Link;
      entry.size = static_cast<std::uint64_t>(metadata.st_size);
      entry.modified_ms = modified_time_ms(metadata);
    }
    entries.push_back(std::move(entry));
  }

  // Keys are built once per entry; large asset folders hold thousands of names.
  std::vector<std::u32string> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries)
    keys.push_back(upper_case_key(entry.name));
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    return entries[a].name < entries[b].name;
  });
  std::vector<DirectoryEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t index : order)
    sorted.push_back(std::move(entries[index]));
  return sorted;
}

}  // namespace tolvaric::fmod
