#pragma once
// The scope of a plan: which of the donor's differences it brings. Its text is read here and
// nowhere else; everything past the request works on the enum.

#include <array>
#include <optional>
#include <string_view>

namespace tolvaric::fmod {

enum class MigrationScope {
  Changes,     // only what the user changed since the base version (when the donor has one)
  AudioTable,  // only the AudioTable lines of ProgrammerSound keys
  Aggressive,  // everything that differs
};

// The scope texts in the order a usage text lists them.
inline constexpr std::array<std::string_view, 3> MIGRATION_SCOPE_NAMES = {"changes", "audio_table",
                                                                          "aggressive"};

// "changes", "audio_table" or "aggressive".
std::string_view scope_name(MigrationScope scope);

// The page's reading of the text: exactly "changes" or "audio_table" (no trimming, no case
// folding), every other text, the empty one included, "aggressive".
MigrationScope parse_scope(std::string_view text);

// The strict reading for a command line, where a typing slip must not widen the migration:
// one of the three names exactly, or nothing.
std::optional<MigrationScope> parse_scope_name(std::string_view text);

}  // namespace tolvaric::fmod
