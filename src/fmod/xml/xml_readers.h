#pragma once
// Readers of metadata text: property values, relationship destinations and an event's output
// bus. Values come back raw (entities stay encoded, nothing trimmed); none of them fails.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// The value of the first property block named name anywhere in text; empty when there is none.
// A caller that wants one object's property passes that object's body.
std::string read_property_value(std::string_view text, std::string_view name);

// The non-empty destination texts of every relationship block named name, in document order,
// duplicates kept. A destination spanning a line feed is not seen.
std::vector<std::string> relationship_destinations(std::string_view text, std::string_view name);

// Calls visit(std::string_view) for each destination text of a relationship block's content,
// exactly the matches of DESTINATION_REGEX (empty ones included).
template <typename Visit>
void for_each_destination(std::string_view content, Visit&& visit);

// The first destination of the "output" relationship of the first "MixerInput" object.
std::optional<std::string> event_output_bus(std::string_view text);

// --- implementation of the template ---

template <typename Visit>
void for_each_destination(std::string_view content, Visit&& visit) {
  constexpr std::string_view open_tag = "<destination>";
  constexpr std::string_view close_tag = "</destination>";
  std::size_t pos = 0;
  // The first closing tag at or after some position, kept between rounds: many opening tags that
  // share one far-away closing tag would otherwise each search up to it again.
  std::size_t close = 0;
  bool close_known = false;
  // Likewise the next line feed, for many destinations on one long line.
  std::size_t line_feed = 0;
  bool line_feed_known = false;
  while (true) {
    const std::size_t open = content.find(open_tag, pos);
    if (open == std::string_view::npos) return;
    const std::size_t start = open + open_tag.size();
    if (!close_known || close < start) {
      close = content.find(close_tag, start);
      close_known = true;
    }
    if (close == std::string_view::npos) return;
    // "." stops at a line feed: a destination whose first closing tag lies beyond one does not
    // match, and neither does any opening tag before that line feed.
    if (!line_feed_known || line_feed < start) {
      line_feed = content.find('\n', start);
      line_feed_known = true;
    }
    if (line_feed < close) {
      pos = line_feed + 1;
      continue;
    }
    visit(content.substr(start, close - start));
    pos = close + close_tag.size();
  }
}

}  // namespace tolvaric::fmod
