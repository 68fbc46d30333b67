#pragma once
// Small search and replace helpers over RE2 for whole texts: first match, every match from left
// to right, and replacements whose text is inserted literally (never through RE2's "\1" rewrite
// syntax).

#include <re2/re2.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// One match: group 0 is the whole match; a group that did not take part has a null data().
// All groups are views into the searched text.
struct RegexMatch {
  static constexpr int MAX_GROUPS = 4;
  std::array<std::string_view, MAX_GROUPS> groups{};

  std::string_view operator[](std::size_t group) const { return groups[group]; }
  std::size_t begin_in(std::string_view text) const {
    return static_cast<std::size_t>(groups[0].data() - text.data());
  }
  std::size_t end_in(std::string_view text) const { return begin_in(text) + groups[0].size(); }
};

// The leftmost match in text that starts at or after start ("^" still means the text's start).
std::optional<RegexMatch> find_first_match(const re2::RE2& re, std::string_view text,
                                           std::size_t start = 0);

// The leftmost whole match in text that starts at or after start, none when there is none. The
// same span as group 0 of find_first_match, found without locating any group, which is the
// costly part of a search when the match is long: RE2 then needs no submatch pass.
std::optional<std::string_view> find_first_whole_match(const re2::RE2& re, std::string_view text,
                                                       std::size_t start = 0);

// Calls visit(const RegexMatch&) for every non-overlapping match, left to right.
template <typename Visit>
void for_each_match(const re2::RE2& re, std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::optional<RegexMatch> match = find_first_match(re, text, pos);
    if (!match) return;
    visit(*match);
    pos = match->end_in(text);
    if (match->groups[0].empty()) {
      // An empty match: step over one whole UTF-8 character so matches stay on boundaries.
      if (pos == text.size()) return;
      ++pos;
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
        ++pos;
    }
  }
}

// text with its first match of re replaced by replacement, literally; a copy when none matches.
std::string replace_first_match(const re2::RE2& re, std::string_view text,
                                std::string_view replacement);

// text with every match of re replaced by replacement, literally.
std::string replace_all_matches(const re2::RE2& re, std::string_view text,
                                std::string_view replacement);

}  // namespace tolvaric::fmod
