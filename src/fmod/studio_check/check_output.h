#pragma once
// Reading what FMOD Studio's command-line tool printed during a check: the report line behind
// the marker, or else the closing message naming the tool's last words.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "fmod/studio_check/studio_report.h"
#include "support/message_catalogue.h"

namespace tolvaric::fmod {

inline constexpr std::string_view STUDIO_CLOSED_MESSAGE = messages::STUDIO_CLOSED;

// The report behind the marker in the first line that holds one (lines split at "\n", one
// trailing "\r" dropped). nullopt when no line holds the marker or that line does not read as a
// report; later marker lines are never tried.
std::optional<StudioCheck> find_check_report(std::string_view text);

// The last non-empty line of the trimmed text, every "\r" at its end removed; "" when none.
std::string last_non_empty_line(std::string_view text);

// STUDIO_CLOSED_MESSAGE, a blank and the last non-empty line, trimmed.
std::string studio_closed_message(std::string_view text);

// The report from the joined output bytes (decoded lossily), or the closing message.
[[nodiscard]] std::expected<StudioCheck, std::string> read_check_output(std::string_view bytes);

// Whole seconds from milliseconds, halves rounded up.
std::uint64_t seconds_from_elapsed_ms(std::uint64_t ms);

}  // namespace tolvaric::fmod
