#pragma once
// What the update state needs of the program around it: a clock, a sleep that a stop cuts short,
// and a way to send its status to the page. The command layer's host extends this, so the
// updater never sees the command layer and the command layer may use the updater.

#include <chrono>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

namespace tolvaric::updates {

class UpdateHost {
 public:
  virtual ~UpdateHost() = default;

  // payload_json is compact JSON text; delivery is not awaited and may be dropped silently when
  // no page listens. Callable from any thread, also concurrently. Fails with a text for the page.
  [[nodiscard]] virtual std::expected<void, std::string> emit_to_all(
      std::string_view event, std::string_view payload_json) = 0;
  virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
  // Returns false when woken early because `stop` was requested, true after the full duration.
  virtual bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) = 0;
};

}  // namespace tolvaric::updates
