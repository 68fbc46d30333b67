// The update feed as a server (or anyone between) may send it: any bytes. An offer that is read
// must be newer than the running program and fetched only over an allowed address.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "updates/feed.h"
#include "updates/http.h"
#include "updates/version.h"

using namespace tolvaric;
using namespace tolvaric::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  for (const bool loopback : {false, true}) {
    const auto offer = read_feed(bytes, "1.2.1", loopback);
    if (!offer || !offer->has_value()) continue;
    const auto offered = parse_version((*offer)->version);
    fuzz::require(offered.has_value(), "an offered version reads");
    fuzz::require(
        compare_versions(*offered, *parse_version("1.2.1")) == std::strong_ordering::greater,
        "an offer is newer than the running program");
    fuzz::require(check_url_allowed((*offer)->url, loopback).has_value(),
                  "an offered address passes the transport rule");
    fuzz::require(!(*offer)->signature.empty(), "an offer carries a signature");
  }
  return 0;
}
