#pragma once
// Plain GET requests over libcurl for the update feed and the update package.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvaric::updates {

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Plain http is taken only towards the loopback interface, and only when this is set.
  bool allow_loopback_http = false;
  // Set from another thread to abandon the request; it then fails.
  const std::atomic<bool>* cancel = nullptr;
};

// Called for each chunk of the body as it arrives, with the total length when the response
// announced one.
using ChunkCallback =
    std::function<void(std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> total)>;

// Fetches the body of a successful (2xx) response. Any other status fails with
// "<what> failed with status: <code> <reason>".
std::expected<std::vector<std::uint8_t>, std::string> http_get(const HttpRequest& request,
                                                               std::string_view what,
                                                               const ChunkCallback& on_chunk = {});

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view http_reason_phrase(long status);

// The user agent sent with every request: "Tolvaric-Engine/<version>".
std::string http_user_agent();

// Whether a URL may be fetched: https anywhere, http only to a loopback address when allowed.
std::expected<void, std::string> check_url_allowed(std::string_view url, bool allow_loopback_http);

}  // namespace tolvaric::updates
