/*
 * Forwards the arguments unparsed to bare_window_main and exits with its result.
 */
#include "platform/bare_window.h"

int main(int argc, char** argv) {
  return tolvaric::platform::bare_window_main(argc, argv);
}
