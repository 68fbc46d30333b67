// Linked only into the programs of a build configured with TOLVARIC_UPDATE_TEST_OVERRIDES, so that
// tests can point the updater at a local feed and a throw-away key, and lower its limits so that
// an oversized or trickling answer is given up on in seconds. A released program never carries
// this file.
#include "updates/settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace tolvaric::updates {
namespace {

void read_number(const char* name, std::uint64_t& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return;
  const std::string_view given(text);
  std::uint64_t parsed = 0;
  const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), parsed);
  if (error == std::errc() && end == given.data() + given.size()) value = parsed;
}

void read_seconds(const char* name, std::chrono::seconds& value) {
  auto count = static_cast<std::uint64_t>(value.count());
  read_number(name, count);
  value = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(count));
}

}  // namespace

UpdaterSettings updater_settings() {
  UpdaterSettings settings{TOLVARIC_UPDATE_ENDPOINT, TOLVARIC_UPDATE_PUBKEY, true};
  if (const char* endpoint = std::getenv("TOLVARIC_UPDATE_ENDPOINT")) settings.endpoint = endpoint;
  if (const char* key = std::getenv("TOLVARIC_UPDATE_PUBKEY")) settings.public_key = key;
  UpdateLimits& limits = settings.limits;
  read_number("TOLVARIC_UPDATE_FEED_MAX_BYTES", limits.feed_max_bytes);
  read_seconds("TOLVARIC_UPDATE_FEED_DEADLINE_SECONDS", limits.feed_deadline);
  read_number("TOLVARIC_UPDATE_PACKAGE_MAX_BYTES", limits.package_max_bytes);
  read_number("TOLVARIC_UPDATE_LOW_SPEED_BYTES", limits.download_floor.bytes_per_second);
  read_seconds("TOLVARIC_UPDATE_LOW_SPEED_SECONDS", limits.download_floor.over);
  return settings;
}

}  // namespace tolvaric::updates
