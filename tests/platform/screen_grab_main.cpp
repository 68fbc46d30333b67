#include "platform/screen_grab.h"

int main(int argc, char** argv) {
  return tolvaric::platform::screen_grab_main(argc, argv);
}
