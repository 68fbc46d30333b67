#include "lib/run.h"

int main(int argc, char** argv) {
  return tolvaric::run(argc, argv);
}
