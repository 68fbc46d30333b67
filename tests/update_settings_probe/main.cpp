// Prints the updater settings that a released program is built with, one per line, so a test can
// show that the environment does not reach them.

#include "updates/settings.h"

#include <cstdio>

int main() {
  const auto settings = tolvaric::updates::updater_settings();
  std::printf("%s\n%s\n%s\n", settings.endpoint.c_str(), settings.public_key.c_str(),
              settings.allow_loopback_http ? "loopback http" : "https only");
  return 0;
}
