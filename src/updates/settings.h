#pragma once
// The updater settings of this build.

#include "updates/updater.h"

namespace tolvaric::updates {

// The feed address and public key given to the build (TOLVARIC_UPDATE_ENDPOINT and
// TOLVARIC_UPDATE_PUBKEY); empty ones leave the updater unsupported. Only programs of a build
// configured with TOLVARIC_UPDATE_TEST_OVERRIDES take them from the environment variables of the
// same names instead, and allow plain http to the loopback interface.
UpdaterSettings updater_settings();

}  // namespace tolvaric::updates
