#pragma once
// Plain GET requests over libcurl for the update feed and the update package.

#include <atomic>
#include <chrono>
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

// At least `bytes_per_second` on average over every stretch of `over`: a server that trickles its
// answer is given up on instead of holding the request for hours.
struct LowSpeedFloor {
  std::uint64_t bytes_per_second = 0;
  std::chrono::seconds over{0};
};

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Plain http is taken only towards the loopback interface, and only when this is set.
  bool allow_loopback_http = false;
  // Set from another thread to abandon the request; it then fails.
  const std::atomic<bool>* cancel = nullptr;
  // A body announced or grown past this many bytes fails the request with `too_large`.
  std::optional<std::uint64_t> max_bytes = std::nullopt;
  std::string too_large = {};
  // The whole request, from connecting to its last byte, must end within this time.
  std::optional<std::chrono::seconds> deadline = std::nullopt;
  std::optional<LowSpeedFloor> low_speed = std::nullopt;
};

// Called for each chunk of the body as it arrives, with the total length when the response
// announced one.
using ChunkCallback =
    std::function<void(std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> total)>;
// Takes each chunk of the body; an error ends the request with that error.
using BodySink = std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)>;

// Hands the body of a successful (2xx) response to `sink` as it arrives, then to `on_chunk`. Any
// other status fails with "<what> failed with status: <code> <reason>".
[[nodiscard]] std::expected<void, std::string> http_stream(const HttpRequest& request,
                                                           std::string_view what,
                                                           const BodySink& sink,
                                                           const ChunkCallback& on_chunk = {});

// The same, the body collected in memory: for small documents, with a `max_bytes`.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> http_get(
    const HttpRequest& request, std::string_view what, const ChunkCallback& on_chunk = {});

// "<n> MiB" for whole mebibytes, else "<n> bytes": how size limits are named in errors.
std::string size_text(std::uint64_t bytes);

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view http_reason_phrase(long status);

// The user agent sent with every request: "Tolvaric-Engine/<version>".
std::string http_user_agent();

// Whether a URL may be fetched: https anywhere, http only to a loopback address when allowed.
[[nodiscard]] std::expected<void, std::string> check_url_allowed(std::string_view url,
                                                                 bool allow_loopback_http);

}  // namespace tolvaric::updates
