#include "fmod/xml/pattern_cache.h"

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_patterns.h"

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
  constexpr std::string_view opening = "<object";
  std::string attribute = "class=\"";
  attribute += class_name;
  attribute += '"';
  const std::size_t first = text.find(attribute);
  if (first == std::string_view::npos) return std::nullopt;
  // A match that begins before `first` has its attribute there, with only white space between
  // its "<object" and the attribute: its start is the last "<object" before `first`. Searching
  // from there, or from `first` when there is none, misses no match.
  std::size_t start = first;
  if (first > 0) {
    if (const std::size_t before = text.rfind(opening, first - 1); before != std::string_view::npos)
      start = before;
  }
  return find_first_whole_match(*object_block_regex(class_name), text, start);
}

XmlPattern relationship_block_regex(std::string_view name) {
  return cached_xml_pattern(RELATIONSHIP_KIND, name, RELATIONSHIP_TEMPLATE);
}

XmlPattern property_block_regex(std::string_view name) {
  return cached_xml_pattern(PROPERTY_KIND, name, PROPERTY_TEMPLATE);
}

XmlPattern property_value_regex(std::string_view name) {
  return cached_xml_pattern(PROP_VALUE_KIND, name, PROP_VALUE_TEMPLATE);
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
