// The analysis of one event file: any bytes as Metadata/Event/{e}.xml of a project.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fmod/analyze/metadata_readers.h"
#include "fmod/mod/cancellation.h"
#include "fmod/xml/well_formed.h"
#include "fuzz_input.h"

using namespace tolvaric;
using namespace tolvaric::fmod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Initialised on the first input only; later inputs in the same process reuse the folders and
  // overwrite the one file.
  static const std::filesystem::path root = [] {
    const std::filesystem::path project = fuzz::scratch_folder() / "project";
    std::filesystem::create_directories(project / "Metadata" / "Event");
    return project;
  }();
  const std::filesystem::path file = root / "Metadata" / "Event" / "{e}.xml";
  {
    // The inner block closes the stream before the file is read below, so buffered bytes are
    // written out first. Truncating keeps a shorter input from ending in the tail of the previous
    // one.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const CancelFlag cancel{false};
  (void)read_event_file(file, root, cancel);
  (void)is_well_formed_xml(fuzz::bytes_of(data, size));
  return 0;
}
