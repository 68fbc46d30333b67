#pragma once
// The progress record that long engine operations (analysis, plan, apply) hand to their caller,
// its JSON form for the page, and the callback type that receives it.

#include "support/json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolvaric::fmod {

// Every field but `phase` is optional; an absent field is left out of the JSON entirely.
struct Progress {
  std::optional<std::uint64_t> current;
  std::optional<std::string> detail;
  std::optional<bool> done;
  std::optional<std::string> label;
  std::optional<std::uint64_t> overallPercent;
  std::optional<std::uint64_t> percent;
  std::string phase;
  std::optional<std::uint64_t> stageCount;
  std::optional<std::uint64_t> stageIndex;
  std::optional<std::string> stageKey;
  std::optional<std::uint64_t> total;
  std::optional<std::string> workflow;

  bool operator==(const Progress&) const = default;
};

// Receives one record per report. Operations call it from worker threads too, so whatever it
// wraps must be safe to call concurrently. Operations borrow it for their whole run.
using ProgressCallback = std::function<void(Progress)>;

// Fields in declaration order; "phase" is always written, also when empty.
void to_json(Json& json, const Progress& progress);
Json progress_to_json(const Progress& progress);

}  // namespace tolvaric::fmod
