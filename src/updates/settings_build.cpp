/*
 * Takes both values from build macros; the environment is not consulted.
 */
#include "updates/settings.h"

namespace tolvaric::updates {

UpdaterSettings updater_settings() {
  return UpdaterSettings{TOLVARIC_UPDATE_ENDPOINT, TOLVARIC_UPDATE_PUBKEY, false};
}

}  // namespace tolvaric::updates
