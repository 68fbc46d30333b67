#include "fmod/xml/regex_match.h"

#include <algorithm>
#include <stdexcept>

namespace tolvaric::fmod {

std::optional<RegexMatch> find_first_match(const re2::RE2& re, std::string_view text,
                                           std::size_t start) {
  const int group_count = 1 + re.NumberOfCapturingGroups();
  if (group_count > RegexMatch::MAX_GROUPS) {
    throw std::logic_error("xml pattern has more groups than a match holds");
  }
  std::array<re2::StringPiece, RegexMatch::MAX_GROUPS> pieces;
  if (start > text.size() ||
      !re.Match(re2::StringPiece(text.data(), text.size()), start, text.size(),
                re2::RE2::UNANCHORED, pieces.data(), group_count)) {
    return std::nullopt;
  }
  RegexMatch match;
  for (int i = 0; i < group_count; ++i) {
    match.groups[i] = std::string_view(pieces[i].data(), pieces[i].size());
  }
  return match;
}

std::optional<std::string_view> find_first_whole_match(const re2::RE2& re, std::string_view text,
                                                       std::size_t start) {
  re2::StringPiece whole;
  if (start > text.size() || !re.Match(re2::StringPiece(text.data(), text.size()), start,
                                       text.size(), re2::RE2::UNANCHORED, &whole, 1)) {
    return std::nullopt;
  }
  return std::string_view(whole.data(), whole.size());
}

std::string replace_first_match(const re2::RE2& re, std::string_view text,
                                std::string_view replacement) {
  std::optional<std::string_view> match = find_first_whole_match(re, text);
  if (!match) return std::string(text);
  const auto begin = static_cast<std::size_t>(match->data() - text.data());
  std::string out;
  out.reserve(text.size() + replacement.size());
  out += text.substr(0, begin);
  out += replacement;
  out += text.substr(begin + match->size());
  return out;
}

std::string replace_all_matches(const re2::RE2& re, std::string_view text,
                                std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for_each_match(re, text, [&](const RegexMatch& match) {
    out += text.substr(copied, match.begin_in(text) - copied);
    out += replacement;
    copied = match.end_in(text);
  });
  out += text.substr(copied);
  return out;
}

}  // namespace tolvaric::fmod
