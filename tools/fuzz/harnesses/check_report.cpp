// What FMOD Studio printed while running the check script, and the report on its marker line:
// any bytes. A report that is read must write back to a text that reads the same.

#include <cstddef>
#include <cstdint>

#include "fmod/studio_check/check_output.h"
#include "fmod/studio_check/studio_report.h"
#include "fuzz_input.h"

using namespace tolvaric;
using namespace tolvaric::fmod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  (void)read_check_output(bytes);
  (void)find_check_report(bytes);
  (void)studio_closed_message(bytes);
  if (auto report = read_studio_check(bytes)) {
    auto again = read_studio_check(write_studio_check(*report));
    fuzz::require(again.has_value() && *again == *report, "a read report writes back the same");
  }
  return 0;
}
