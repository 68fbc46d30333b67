/*
 * Returns the version text that the build supplies as the TOLVARIC_VERSION macro.
 */
#include "lib/run.h"

namespace tolvaric {

const char* application_version() {
  return TOLVARIC_VERSION;
}

}  // namespace tolvaric
