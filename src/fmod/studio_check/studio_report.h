#pragma once
// The report of one verification inside FMOD Studio: what the check script printed, read back
// leniently, plus the time taken and the FMOD Studio version that the run fills in.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_fwd.h"

namespace tolvaric::fmod {

// Exact totals of the three problem lists, which stop growing at 50 entries.
struct StudioCounts {
  std::uint64_t missingAsset = 0;
  std::uint64_t noAudio = 0;
  std::uint64_t notFound = 0;

  bool operator==(const StudioCounts&) const = default;
};

struct StudioCheck {
  std::uint64_t assetsChecked = 0;
  std::uint64_t checked = 0;
  StudioCounts counts;
  std::vector<std::string> errors;
  std::int64_t eventCount = 0;
  std::vector<std::string> missingAsset;
  std::vector<std::string> noAudio;
  std::vector<std::string> notFound;
  std::uint64_t seconds = 0;
  std::uint64_t sounds = 0;
  std::string version;

  bool operator==(const StudioCheck&) const = default;
};

// Reads one JSON text, either an object keyed by field name (unknown keys skipped, missing ones
// defaulted) or an array of field values in declaration order. Fails on anything else: bad JSON,
// trailing text, a repeated key, a fraction, a negative or out-of-range number, a value of the
// wrong kind.
[[nodiscard]] std::expected<StudioCheck, std::string> read_studio_check(std::string_view text);

// All eleven keys, in declaration order, with counts as a nested object.
Json to_json(const StudioCheck& check);
// Compact JSON text of to_json.
std::string write_studio_check(const StudioCheck& check);

}  // namespace tolvaric::fmod
