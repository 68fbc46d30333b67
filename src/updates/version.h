#pragma once
// Program versions as the update feed and the build write them: dot-separated numbers.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::updates {

// A version's numeric parts, most significant first. A leading "v" is accepted; any other text
// than digits between the dots is not.
[[nodiscard]] std::expected<std::vector<std::uint64_t>, std::string> parse_version(
    std::string_view text);

// Compares part by part as numbers; a missing part counts as 0, so "1.2" equals "1.2.0".
std::strong_ordering compare_versions(const std::vector<std::uint64_t>& a,
                                      const std::vector<std::uint64_t>& b);

}  // namespace tolvaric::updates
