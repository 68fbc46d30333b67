#pragma once
// The reply of the five engine commands: {"success":true,"<key>":<payload>} or
// {"success":false,"error":"<message>"}, compact.

#include "support/json.h"
#include "support/message_catalogue.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tolvaric {

inline constexpr std::string_view ANALYZE_FALLBACK = messages::ANALYZE_FALLBACK;
inline constexpr std::string_view COMPARE_FALLBACK = messages::COMPARE_FALLBACK;
inline constexpr std::string_view PLAN_FALLBACK = messages::PLAN_FALLBACK;
inline constexpr std::string_view APPLY_FALLBACK = messages::APPLY_FALLBACK;
inline constexpr std::string_view STUDIO_CHECK_FALLBACK = messages::STUDIO_CHECK_FALLBACK;

// An empty error takes the fallback; any other text (blanks only included) stays as it is.
std::string failure_envelope(std::string_view fallback, std::string_view error);

// Writes the payload with `write_payload` (which may throw the JSON writer's error, for example on
// text that is not UTF-8) and wraps it; an error result gives the failure envelope.
template <typename T>
std::string success_envelope(std::string_view key, const std::expected<T, std::string>& result,
                             std::string_view fallback,
                             const std::function<std::string(const T&)>& write_payload);

// The same when the payload is already compact JSON text.
std::string success_envelope_text(std::string_view key, std::string_view payload_json);

template <typename T>
std::string success_envelope(std::string_view key, const std::expected<T, std::string>& result,
                             std::string_view fallback,
                             const std::function<std::string(const T&)>& write_payload) {
  if (!result) return failure_envelope(fallback, result.error());
  std::string payload;
  try {
    payload = write_payload(*result);
  } catch (const std::exception& error) {
    return failure_envelope(fallback, error.what());
  }
  return success_envelope_text(key, payload);
}

}  // namespace tolvaric
