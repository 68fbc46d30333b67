/*
 * Measures content as a byte count plus a 128-bit XXH3 hash, from memory in one call or from a
 * file piece by piece. Both ways end in hex_of, so equal bytes give equal records and a text that
 * is_content_hash accepts.
 */
#include "fmod/apply/written_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "fmod/project_files/file_descriptor.h"
#include "fmod/project_files/system_error.h"

// The hash is compiled into this file: the engine needs no shared library for it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tolvaric::fmod {
namespace {

// Fills the text from its end, four bits at a time, with high64 in the first 16 digits and low64
// in the last 16: a low64 of 0x1F puts 'f' at index 31 and '1' at 30.
std::string hex_of(const XXH128_hash_t& hash) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[static_cast<std::size_t>(15 - i)] = HEX[(hash.high64 >> (4 * i)) & 0xF];
    text[static_cast<std::size_t>(31 - i)] = HEX[(hash.low64 >> (4 * i)) & 0xF];
  }
  return text;
}

}  // namespace

WrittenContent content_of_bytes(std::string_view bytes) {
  return WrittenContent{bytes.size(), hex_of(XXH3_128bits(bytes.data(), bytes.size()))};
}

std::expected<std::optional<WrittenContent>, std::string> content_of_file(
    const std::filesystem::path& path) {
  // O_NONBLOCK: should the name now be a FIFO, the open must not wait for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return std::nullopt;
    return std::unexpected(system_error_text(errno));
  }
  struct stat metadata {};
  if (::fstat(fd.get(), &metadata) != 0) return std::unexpected(system_error_text(errno));
  if (!S_ISREG(metadata.st_mode)) return std::nullopt;
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  std::uint64_t size = 0;
  const int error = read_to_end(fd.get(), [&](std::string_view piece) {
    XXH3_128bits_update(&state, piece.data(), piece.size());
    // Counted from the bytes actually hashed, not taken from st_size, so size and hash agree even
    // if the file grows meanwhile.
    size += piece.size();
  });
  if (error != 0) return std::unexpected(system_error_text(error));
  return WrittenContent{size, hex_of(XXH3_128bits_digest(&state))};
}

bool is_content_hash(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tolvaric::fmod
