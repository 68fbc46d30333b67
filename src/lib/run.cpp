#include "lib/run.h"

#include <cstdio>

namespace tolvaric {

const char* application_name() {
  return "Tolvaric Engine";
}
const char* application_version() {
  return TOLVARIC_VERSION;
}

int run(int, char**) {
  // The desktop window comes with the application shell; until then the program names itself.
  std::printf("%s %s\n", application_name(), application_version());
  return 0;
}

}  // namespace tolvaric
