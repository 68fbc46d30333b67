#include "fmod/project_files/metadata_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "fmod/mod/names.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/system_error.h"
#include "support/unicode.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

// Testing the last four bytes without case is the same as lower-casing the whole name first: no
// character lower-cases to ".", "x", "m" or "l" except their own upper-case forms, and the
// lossy decoding of a name never changes its ASCII bytes.
bool has_xml_extension(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return tail[0] == '.' && lower(tail[1]) == 'x' && lower(tail[2]) == 'm' && lower(tail[3]) == 'l';
}

namespace {

std::vector<fs::path> xml_files_of(
    const fs::path& folder,
    const std::expected<std::vector<DirectoryEntry>, std::string>& listing) {
  std::vector<fs::path> files;
  if (!listing) return files;
  for (const auto& entry : *listing) {
    if (!entry.readable() || entry.is_directory() || entry.is_link) continue;
    if (has_xml_extension(entry.name)) files.push_back(folder / entry.name);
  }
  std::stable_sort(files.begin(), files.end(), name_order_is_less);
  return files;
}

}  // namespace

std::vector<fs::path> list_xml_files(const fs::path& folder) {
  return xml_files_of(folder, list_directory_kinds(folder));
}

namespace {

// The file's bytes as read, and what the system said of it when it was opened (st_mode 0 when it
// said nothing).
struct BytesRead {
  std::string bytes;
  struct stat seen {};
};

[[nodiscard]] std::expected<BytesRead, std::string> read_bytes(int fd) {
  // Read straight into the text's own buffer: valid UTF-8, the usual case, is then never copied.
  BytesRead read;
  std::string& bytes = read.bytes;
  std::size_t size = 0;
  // A regular file's size as it was when opened: one byte more is asked for, and a read that
  // comes back short once that much is in is the end of the file (a regular file reads short only
  // there), which saves the read that would only say so. A file that grew since is read on; a
  // size of 0 says nothing (files of the system's own, like those under /proc, show 0 and read
  // a page at a time), so such a file is read until a read gives nothing.
  std::optional<std::size_t> expected;
  if (::fstat(fd, &read.seen) != 0) read.seen = {};
  if (S_ISREG(read.seen.st_mode) && read.seen.st_size > 0) {
    expected = static_cast<std::size_t>(read.seen.st_size);
    bytes.resize(*expected + 1);
  }
  for (;;) {
    if (bytes.size() == size) bytes.resize(std::max<std::size_t>(size * 2, 1 << 16));
    const std::size_t asked = bytes.size() - size;
    const ssize_t got = ::read(fd, bytes.data() + size, asked);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    size += static_cast<std::size_t>(got);
    if (expected && static_cast<std::size_t>(got) < asked && size >= *expected) break;
  }
  bytes.resize(size);
  return read;
}

// The whole file at the path, read_bytes of it opened for reading and closed again. O_NONBLOCK: a
// FIFO under a metadata name must not hang the reader waiting for a writer.
[[nodiscard]] std::expected<BytesRead, std::string> read_whole_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  auto read = read_bytes(fd);
  ::close(fd);
  return read;
}

}  // namespace

std::expected<std::string, std::string> read_text_lossy(const fs::path& path) {
  auto read = read_whole_file(path);
  if (!read) return std::unexpected(std::move(read.error()));
  return text_of_bytes_lossy(std::move(read->bytes));
}

std::expected<std::string, std::string> read_text_lossy(int fd) {
  auto read = read_bytes(fd);
  if (!read) return std::unexpected(std::move(read.error()));
  return text_of_bytes_lossy(std::move(read->bytes));
}

std::expected<std::string, std::string> read_text_lossy(const fs::path& path,
                                                        std::optional<FileReadFacts>& facts,
                                                        struct stat* seen) {
  facts.reset();
  if (seen != nullptr) *seen = {};
  auto read = read_whole_file(path);
  if (!read) return std::unexpected(std::move(read.error()));
  if (seen != nullptr) *seen = read->seen;
  facts = facts_of_read(read->seen, read->bytes, read_clock_ns());
  return text_of_bytes_lossy(std::move(read->bytes));
}

std::expected<TextAndMetadata, std::string> read_text_and_metadata(const fs::path& path) {
  auto read = read_whole_file(path);
  if (!read) return std::unexpected(std::move(read.error()));
  TextAndMetadata result;
  result.metadata = read->seen;
  // The open file's query said nothing: the path's own gives what it gave before.
  if (result.metadata.st_mode == 0 && ::stat(path.c_str(), &result.metadata) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  result.text = text_of_bytes_lossy(std::move(read->bytes));
  return result;
}

std::string text_of_bytes_lossy(std::string bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  return decode_utf8_lossy(bytes);
}

}  // namespace tolvaric::fmod
