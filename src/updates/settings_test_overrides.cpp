// Linked only into the programs of a build configured with TOLVARIC_UPDATE_TEST_OVERRIDES, so that
// tests can point the updater at a local feed and a throw-away key. A released program never
// carries this file.
#include "updates/settings.h"

#include <cstdlib>

namespace tolvaric::updates {

UpdaterSettings updater_settings() {
  UpdaterSettings settings{TOLVARIC_UPDATE_ENDPOINT, TOLVARIC_UPDATE_PUBKEY, true};
  if (const char* endpoint = std::getenv("TOLVARIC_UPDATE_ENDPOINT")) settings.endpoint = endpoint;
  if (const char* key = std::getenv("TOLVARIC_UPDATE_PUBKEY")) settings.public_key = key;
  return settings;
}

}  // namespace tolvaric::updates
