#include "fmod/xml/pattern_cache.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "fmod/xml/regex_match.h"
#include "fmod/xml/tag_scan.h"
#include "fmod/xml/xml_patterns.h"
#include "support/unicode.h"

namespace tolvaric::fmod {

namespace {

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept {
    return std::hash<std::string_view>{}(key);
  }
};

// Never shrunk: it holds one entry per kind and name the engine ever asked for, and the engine
// only asks for its own constant names.
struct PatternCache {
  std::shared_mutex lock;
  std::unordered_map<std::string, XmlPattern, KeyHash, std::equal_to<>> entries;
};

PatternCache& pattern_cache() {
  static PatternCache cache;
  return cache;
}

std::string cache_key(std::string_view prefix, std::string_view name) {
  std::string key;
  key.reserve(prefix.size() + name.size());
  key += prefix;
  key += name;
  return key;
}

}  // namespace

XmlPattern cached_xml_pattern(std::string_view prefix, std::string_view name,
                              std::string_view template_text) {
  PatternCache& cache = pattern_cache();
  {
    // Hits are the hot path (every metadata file asks for the same few names): look up through
    // a per-thread buffer instead of allocating a key each time.
    thread_local std::string lookup_key;
    lookup_key.assign(prefix);
    lookup_key += name;
    std::shared_lock read(cache.lock);
    if (auto it = cache.entries.find(std::string_view(lookup_key)); it != cache.entries.end()) {
      return it->second;
    }
  }
  std::string key = cache_key(prefix, name);
  // Compiling happens outside the lock; two threads missing the same key both compile, and the
  // later store replaces the earlier one with an equal expression.
  XmlPattern compiled = compile_xml_pattern(fill_name_template(template_text, name), "xml pattern");
  {
    std::unique_lock write(cache.lock);
    cache.entries.insert_or_assign(std::move(key), compiled);
  }
  return compiled;
}

XmlPattern object_block_regex(std::string_view class_name) {
  return cached_xml_pattern(OBJECT_BLOCK_KIND, class_name, OBJECT_BLOCK_TEMPLATE);
}

std::optional<std::string_view> find_first_object_block(std::string_view class_name,
                                                        std::string_view text) {
  const auto whole_text_search = [&] {
    return find_first_whole_match(*object_block_regex(class_name), text);
  };
  // The opening tag's scan reads the class as the text up to its first quote, so a name that is
  // empty or holds a quote is left to the expression.
  if (class_name.empty() || class_name.find('"') != std::string_view::npos) {
    return whole_text_search();
  }
  constexpr std::string_view opening = "<object";
  constexpr std::string_view closing = "</object>";
  std::string attribute = "class=\"";
  attribute += class_name;
  attribute += '"';
  const std::size_t first = text.find(attribute);
  if (first == std::string_view::npos) return std::nullopt;
  // A match that begins before `first` has its attribute there, with only white space between
  // its "<object" and the attribute: its start is the last "<object" before `first`. Searching
  // from there, or from `first` when there is none, misses no match.
  std::size_t pos = first;
  if (first > 0) {
    if (const std::size_t before = text.rfind(opening, first - 1); before != std::string_view::npos)
      pos = before;
  }
  // The opening tag matches deterministically and the lazy body ends at the first closing tag, so
  // the first opening the scan accepts is where the expression's match starts, and its block is
  // the match, wherever the text is valid UTF-8. An opening the scan refuses the expression
  // refuses too, whatever the bytes; only a block holding a broken sequence (which the
  // expression never matches across) is left to it.
  bool close_exhausted = false;
  while (true) {
    const std::size_t open = text.find(opening, pos);
    if (open == std::string_view::npos) return std::nullopt;
    const std::optional<ObjectOpening> tag = match_object_opening(text, open);
    if (!tag || tag->class_name != class_name) {
      pos = open + 1;
      continue;
    }
    std::size_t end = tag->end;
    if (!tag->self_closing) {
      const std::size_t close =
          close_exhausted ? std::string_view::npos : text.find(closing, tag->end);
      if (close == std::string_view::npos) {
        // No block starts here; a later self-closing one still may.
        close_exhausted = true;
        pos = open + 1;
        continue;
      }
      end = close + closing.size();
    }
    const std::string_view block = text.substr(open, end - open);
    if (!is_valid_utf8(block)) return whole_text_search();
    return block;
  }
}

XmlPattern relationship_block_regex(std::string_view name) {
  return cached_xml_pattern(RELATIONSHIP_KIND, name, RELATIONSHIP_TEMPLATE);
}

XmlPattern property_block_regex(std::string_view name) {
  return cached_xml_pattern(PROPERTY_KIND, name, PROPERTY_TEMPLATE);
}

namespace {

// A name the hand scans stand for: it is compared as plain text after `name="`, as the escaped
// name is in the expression. Anything else is left to the expression.
bool plain_block_name(std::string_view name) {
  if (name.empty()) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// The first block of an expression of one kind and name as a scan finds it: `body_start(open)`
// accepts an opening at `open` and gives where its body starts, or refuses it as the expression
// does; `block_end(body)` gives where the block that starts there ends, or none when no closing
// follows (then no later opening has one either). As in find_first_object_block, the openings
// match deterministically and a refused one is refused by the expression too. What the block gives
// is `found(open, body, end)`; a block that is not valid UTF-8 is left to `by_expression()`.
template <typename BodyStart, typename BlockEnd, typename Found, typename ByExpression>
std::optional<std::string_view> scan_first_block(std::string_view text, std::string_view opening,
                                                 BodyStart&& body_start, BlockEnd&& block_end,
                                                 Found&& found, ByExpression&& by_expression) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find(opening, pos);
    if (open == std::string_view::npos) return std::nullopt;
    const std::optional<std::size_t> body = body_start(open);
    if (!body) {
      pos = open + 1;
      continue;
    }
    const std::optional<std::size_t> end = block_end(*body);
    if (!end) return std::nullopt;
    if (!is_valid_utf8(text.substr(open, *end - open))) return by_expression();
    return found(open, *body, *end);
  }
}

// The whole first block of `expression()`, as scan_first_block finds it.
template <typename BodyStart, typename BlockEnd, typename Expression>
std::optional<std::string_view> first_scanned_block(std::string_view text, std::string_view opening,
                                                    BodyStart&& body_start, BlockEnd&& block_end,
                                                    Expression&& expression) {
  return scan_first_block(
      text, opening, body_start, block_end,
      [text](std::size_t open, std::size_t, std::size_t end) {
        return std::optional(text.substr(open, end - open));
      },
      [&] { return find_first_whole_match(*expression(), text); });
}

// Where the value of a property that opens at `open` starts: just after
// <property\s+name="name">\s*<value>, or none when the text there is not that.
std::optional<std::size_t> property_value_start(std::string_view text, std::size_t open,
                                                std::string_view name) {
  constexpr std::string_view value_open = "<value>";
  const std::optional<std::size_t> after = match_property_opening(text, open, name);
  if (!after) return std::nullopt;
  const std::size_t value = skip_white_space(text, *after);
  if (!text.substr(value).starts_with(value_open)) return std::nullopt;
  return value + value_open.size();
}

}  // namespace

// The lazy body ends at the first closing tag after the opening.
std::optional<std::string_view> find_first_relationship_block(std::string_view name,
                                                              std::string_view text) {
  const auto expression = [name] { return relationship_block_regex(name); };
  if (!plain_block_name(name)) return find_first_whole_match(*expression(), text);
  constexpr std::string_view closing = "</relationship>";
  return first_scanned_block(
      text, "<relationship",
      [&](std::size_t open) { return match_relationship_opening(text, open, name); },
      [&](std::size_t body) -> std::optional<std::size_t> {
        const std::size_t close = text.find(closing, body);
        if (close == std::string_view::npos) return std::nullopt;
        return close + closing.size();
      },
      expression);
}

// The body runs from "<value>" to the first "</value>" that white space and "</property>" follow.
std::optional<std::string_view> find_first_property_block(std::string_view name,
                                                          std::string_view text) {
  const auto expression = [name] { return property_block_regex(name); };
  if (!plain_block_name(name)) return find_first_whole_match(*expression(), text);
  constexpr std::string_view value_close = "</value>";
  constexpr std::string_view closing = "</property>";
  return first_scanned_block(
      text, "<property", [&](std::size_t open) { return property_value_start(text, open, name); },
      [&](std::size_t body) -> std::optional<std::size_t> {
        for (std::size_t search = body;;) {
          const std::size_t end_of_value = text.find(value_close, search);
          if (end_of_value == std::string_view::npos) return std::nullopt;
          const std::size_t end = skip_white_space(text, end_of_value + value_close.size());
          if (text.substr(end).starts_with(closing)) return end + closing.size();
          search = end_of_value + 1;
        }
      },
      expression);
}

XmlPattern property_value_regex(std::string_view name) {
  return cached_xml_pattern(PROP_VALUE_KIND, name, PROP_VALUE_TEMPLATE);
}

std::optional<std::string_view> find_first_property_value(std::string_view name,
                                                          std::string_view text) {
  const auto by_expression = [&]() -> std::optional<std::string_view> {
    const std::optional<RegexMatch> match = find_first_match(*property_value_regex(name), text);
    if (!match) return std::nullopt;
    return match->groups[1];
  };
  if (!plain_block_name(name)) return by_expression();
  constexpr std::string_view value_close = "</value>";
  // The expression never matches across a broken sequence; such a match is left to it.
  return scan_first_block(
      text, "<property", [&](std::size_t open) { return property_value_start(text, open, name); },
      [&](std::size_t body) -> std::optional<std::size_t> {
        // A later opening's value starts later still: it has no closing either.
        const std::size_t close = text.find(value_close, body);
        if (close == std::string_view::npos) return std::nullopt;
        return close + value_close.size();
      },
      [&](std::size_t, std::size_t body, std::size_t end) {
        return std::optional(text.substr(body, end - value_close.size() - body));
      },
      by_expression);
}

XmlPattern relationship_body_regex(std::string_view name) {
  return cached_xml_pattern(REL_BODY_KIND, name, REL_BODY_TEMPLATE);
}

bool xml_pattern_cache_contains(std::string_view key) {
  PatternCache& cache = pattern_cache();
  std::shared_lock read(cache.lock);
  return cache.entries.find(key) != cache.entries.end();
}

}  // namespace tolvaric::fmod
