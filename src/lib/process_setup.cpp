#include "lib/process_setup.h"

#include <malloc.h>

namespace tolvaric {

void configure_process() {
  // Above any block the engine allocates: no block gets a mapping of its own, none is unmapped.
  constexpr int LARGE = 1 << 30;
  ::mallopt(M_MMAP_THRESHOLD, LARGE);
  ::mallopt(M_TRIM_THRESHOLD, LARGE);
  ::mallopt(M_TOP_PAD, 64 << 20);
}

}  // namespace tolvaric
