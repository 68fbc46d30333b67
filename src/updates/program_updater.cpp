/*
 * Supplies a factory that reads the settings and builds a new updater on each call.
 */
#include "updates/settings.h"
#include "updates/update_state.h"

namespace tolvaric::updates {

UpdaterFactory program_updater_factory() {
  return [] {
    return Updater::build(
        UpdaterConfig{updater_settings(), TOLVARIC_VERSION, running_program_path(), {}});
  };
}

}  // namespace tolvaric::updates
