#include "fmod/studio_check/check_output.h"

#include <optional>

#include "fmod/studio_check/check_script.h"
#include "support/unicode.h"

namespace tolvaric::fmod {

std::optional<StudioCheck> find_check_report(std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::size_t at = line.find(CHECK_MARKER); at != std::string_view::npos) {
      auto report = read_studio_check(line.substr(at + CHECK_MARKER.size()));
      if (!report) return std::nullopt;
      return std::move(*report);
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string last_non_empty_line(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  std::string_view last;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = trimmed.find('\n', start);
    std::string_view line =
        trimmed.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!line.empty()) last = line;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::string(last);
}

std::string studio_closed_message(std::string_view text) {
  std::string message = std::string(STUDIO_CLOSED_MESSAGE) + " " + last_non_empty_line(text);
  return std::string(trim_white_space(message));
}

std::expected<StudioCheck, std::string> read_check_output(std::string_view bytes) {
  std::string text = decode_utf8_lossy(bytes);
  if (std::optional<StudioCheck> report = find_check_report(text)) return std::move(*report);
  return std::unexpected(studio_closed_message(text));
}

std::uint64_t seconds_from_elapsed_ms(std::uint64_t ms) {
  return ms / 1000 + (ms % 1000 >= 500);
}

}  // namespace tolvaric::fmod
