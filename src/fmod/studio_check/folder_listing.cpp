#include "fmod/studio_check/folder_listing.h"

#include <algorithm>
#include <system_error>

namespace tolvaric::fmod {

bool folder_listing_order(const std::string& a, const std::string& b) {
  auto upper = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? u - ('a' - 'A') : u;
  };
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned ua = upper(a[i]);
    unsigned ub = upper(b[i]);
    if (ua != ub) return ua < ub;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::expected<std::vector<std::string>, std::string> list_folder_names(
    const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(ec.message());
  std::vector<std::string> names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().native());
  }
  std::sort(names.begin(), names.end(), folder_listing_order);
  return names;
}

}  // namespace tolvaric::fmod
