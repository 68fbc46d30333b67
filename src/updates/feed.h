#pragma once
// The update feed: a small JSON document naming the newest version and its signed package.
//
//   {"version": "1.3.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "url": "https://.../tolvaric-engine-1.3.0-linux-x86_64.tar.gz",
//    "signature": "<the package's .minisig file, as its text or in Base64>"}

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::updates {

struct UpdateOffer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

// Reads the feed. Answers an offer only when its version is greater than `running_version`;
// the package address must pass the same transport rule as the feed.
[[nodiscard]] std::expected<std::optional<UpdateOffer>, std::string> read_feed(
    std::string_view json, std::string_view running_version, bool allow_loopback_http);

}  // namespace tolvaric::updates
