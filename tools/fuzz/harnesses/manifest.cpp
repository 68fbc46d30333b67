// A manifest file as a later run reads it back: any bytes.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fmod/apply/manifest.h"
#include "fuzz_input.h"

using namespace tolvaric;
using namespace tolvaric::fmod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = fuzz::scratch_folder() / "manifest.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)read_manifest_event_guids(file);
  return 0;
}
