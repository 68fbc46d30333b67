// Prints the updater settings that a released program is built with, one per line, so a test can
// show that the environment does not reach them.

#include "updates/settings.h"

#include <cstdio>

int main() {
  const auto settings = tolvaric::updates::updater_settings();
  std::printf("%s\n%s\n%s\n", settings.endpoint.c_str(), settings.public_key.c_str(),
              settings.allow_loopback_http ? "loopback http" : "https only");
  const auto& limits = settings.limits;
  std::printf(
      "feed %llu bytes in %lld s, package %llu bytes, floor %llu bytes a second over %lld s\n",
      static_cast<unsigned long long>(limits.feed_max_bytes),
      static_cast<long long>(limits.feed_deadline.count()),
      static_cast<unsigned long long>(limits.package_max_bytes),
      static_cast<unsigned long long>(limits.download_floor.bytes_per_second),
      static_cast<long long>(limits.download_floor.over.count()));
  return 0;
}
