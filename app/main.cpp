/*
 * Hands the untouched command line to run_desktop, whose result becomes the exit status.
 */
#include "platform/desktop_run.h"

int main(int argc, char** argv) {
  return tolvaric::platform::run_desktop(argc, argv);
}
