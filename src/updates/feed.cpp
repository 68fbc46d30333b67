/*
 * Turns the feed's JSON text into an update offer. Checks run in a fixed order: JSON object,
 * offered version, running version, comparison, and then the package address and signature. A bad
 * required field ends the read with an error.
 */
#include "updates/feed.h"

#include "updates/http.h"
#include "updates/version.h"

#include <nlohmann/json.hpp>

namespace tolvaric::updates {
namespace {

// A missing key and a value of another type, such as a number or null, both come back as no text.
std::optional<std::string> text_field(const nlohmann::json& feed, const char* key) {
  const auto it = feed.find(key);
  if (it == feed.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<UpdateOffer>, std::string> read_feed(std::string_view json,
                                                                 std::string_view running_version,
                                                                 bool allow_loopback_http) {
  // The false argument makes a parse error yield a discarded value instead of an exception.
  const nlohmann::json feed = nlohmann::json::parse(json, nullptr, false);
  if (feed.is_discarded() || !feed.is_object())
    return std::unexpected("The update feed is not a JSON object");
  UpdateOffer offer;
  const auto version = text_field(feed, "version");
  if (!version) return std::unexpected("The update feed has no \"version\" text");
  offer.version = *version;
  const auto offered = parse_version(offer.version);
  if (!offered) return std::unexpected("The update feed's " + offered.error());
  const auto running = parse_version(running_version);
  if (!running) return std::unexpected("The running program's " + running.error());
  // Success without an offer: a feed naming 1.3.0 to a running 1.3.0 stops here, its url and
  // signature unread.
  if (compare_versions(*offered, *running) != std::strong_ordering::greater) return std::nullopt;

  const auto url = text_field(feed, "url");
  if (!url || url->empty()) return std::unexpected("The update feed has no \"url\" text");
  if (auto allowed = check_url_allowed(*url, allow_loopback_http); !allowed)
    return std::unexpected(allowed.error());
  offer.url = *url;
  const auto signature = text_field(feed, "signature");
  if (!signature || signature->empty())
    return std::unexpected("The update feed has no \"signature\" text");
  offer.signature = *signature;
  // Optional fields: absent or of the wrong type, they stay empty without failing the feed.
  offer.notes = text_field(feed, "notes");
  offer.pub_date = text_field(feed, "pub_date");
  return offer;
}

}  // namespace tolvaric::updates
