#pragma once
// What a direct apply wrote into one file: its size and a hash of its bytes. The undo record keeps
// it for every file the apply writes, so that a later restore can tell a file that still holds
// exactly what the apply wrote from one the user changed since.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

struct WrittenContent {
  std::uint64_t size = 0;
  // 32 lower-case hex digits: the 128-bit XXH3 hash of the bytes. Not a defence against anyone
  // who writes the file on purpose (whoever can do that can also rewrite the record); it tells
  // the apply's bytes from any later edit.
  std::string hash;

  bool operator==(const WrittenContent&) const = default;
};

WrittenContent content_of_bytes(std::string_view bytes);

// The content of the regular file at the path (never through a link); none when the path is not
// a regular file; the system's error text alone when it cannot be read.
[[nodiscard]] std::expected<std::optional<WrittenContent>, std::string> content_of_file(
    const std::filesystem::path& path);

// Whether the text is a hash as content_of_bytes writes it.
bool is_content_hash(std::string_view text);

}  // namespace tolvaric::fmod
