// The event selection as the page or a selection file sends it: any JSON text, read and
// normalised.

#include <cstddef>
#include <cstdint>

#include "fmod/plan/event_selection.h"
#include "fuzz_input.h"
#include "support/json.h"

using namespace tolvaric;
using namespace tolvaric::fmod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes_of(data, size);
  const Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  auto selection = read_event_selection(value);
  if (!selection) return 0;
  const NormalizedEventSelection normalized = normalize_event_selection(*selection);
  fuzz::require(normalize_event_selection(*selection) == normalized,
                "normalising a selection gives the same result every time");
  (void)leave_out_contains(normalized, "audio");
  return 0;
}
