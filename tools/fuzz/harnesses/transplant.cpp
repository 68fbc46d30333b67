// The event transplant on any donor and target texts and record fields: it must not fail, and
// it must give the same text on every call (the plan, the apply and the validation compare it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fmod/xml/event_transplant.h"
#include "fuzz_input.h"
#include "support/unicode.h"

using namespace tolvaric;
using namespace tolvaric::fmod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // donor NUL target NUL name NUL folder NUL bank NUL left-out automator NUL flags
  const std::vector<std::string_view> parts = fuzz::split_parts(fuzz::bytes_of(data, size), 7);
  std::vector<std::string> texts;
  texts.reserve(parts.size());
  for (std::string_view part : parts)
    texts.push_back(decode_utf8_lossy(part));
  texts.resize(7);
  const std::string& donor = texts[0];
  const std::string& target = texts[1];
  const std::vector<std::string> banks =
      texts[4].empty() ? std::vector<std::string>{} : std::vector<std::string>{texts[4]};
  const bool donor_routing = !texts[6].empty() && (texts[6][0] & 1) != 0;

  TransplantIdentity identity{"{id}", "event:/e", texts[2], std::nullopt, banks};
  if (!texts[3].empty()) identity.folderId = texts[3];
  TransplantOptions options;
  if (!texts[5].empty()) options.leftOutAutomators.insert(texts[5]);
  if (donor_routing) options.donorRoutingEvents.insert("event:/e");

  const std::string once = transplant_event_xml(donor, target, identity, options);
  fuzz::require(transplant_event_xml(donor, target, identity, options) == once,
                "the transplant gives the same text on every call");
  return 0;
}
