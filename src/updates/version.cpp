#include "updates/version.h"

#include <algorithm>
#include <charconv>

namespace tolvaric::updates {

std::expected<std::vector<std::uint64_t>, std::string> parse_version(std::string_view text) {
  const std::string invalid = "Invalid version: \"" + std::string(text) + "\"";
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  if (rest.empty()) return std::unexpected(invalid);
  std::vector<std::uint64_t> parts;
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (part.empty() || !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }))
      return std::unexpected(invalid);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return std::unexpected(invalid);
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

std::strong_ordering compare_versions(const std::vector<std::uint64_t>& a,
                                      const std::vector<std::uint64_t>& b) {
  const std::size_t count = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t left = i < a.size() ? a[i] : 0;
    const std::uint64_t right = i < b.size() ? b[i] : 0;
    if (left != right) return left <=> right;
  }
  return std::strong_ordering::equal;
}

}  // namespace tolvaric::updates
