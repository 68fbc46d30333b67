#pragma once
// Small rules of the window and dialog commands that need no window to check.

#include <optional>
#include <string>
#include <string_view>

namespace tolvaric {

inline constexpr double ZOOM_FACTOR_DEFAULT = 100;
inline constexpr double ZOOM_FACTOR_MIN = 10;
inline constexpr double ZOOM_FACTOR_MAX = 500;
inline constexpr std::size_t DIALOG_TITLE_MAX_CHARS = 120;

// The page's zoom percentage: not finite becomes 100, then clamped into [10, 500].
double normalized_zoom_factor(double factor);

// The requested title trimmed of Unicode white space and cut to DIALOG_TITLE_MAX_CHARS characters
// (nothing trimmed after the cut); the default when nothing is left or nothing was requested.
std::string dialog_title(const std::optional<std::string>& requested, std::string_view fallback);

}  // namespace tolvaric
