#include "fmod/xml/pattern_syntax.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tolvaric::fmod {

namespace {

// The White_Space class as RE2 writes it, and the same set as bracket items.
constexpr std::string_view WHITE_SPACE_CLASS = R"re([\t\n\x0B\f\r\x{85}\p{Z}])re";
constexpr std::string_view NOT_WHITE_SPACE_CLASS = R"re([^\t\n\x0B\f\r\x{85}\p{Z}])re";
constexpr std::string_view WHITE_SPACE_ITEMS = R"re(\t\n\x0B\f\r\x{85}\p{Z})re";
// RE2 has no way to negate a class inside a bracket, so \S there is spelled out as the code point
// ranges between the White_Space characters (U+0009-000D, 0020, 0085, 00A0, 1680, 2000-200A,
// 2028, 2029, 202F, 205F, 3000). A test compares it with the class above for every code point.
constexpr std::string_view NOT_WHITE_SPACE_ITEMS =
    R"re(\x{0}-\x{8}\x{E}-\x{1F}\x{21}-\x{84}\x{86}-\x{9F}\x{A1}-\x{167F}\x{1681}-\x{1FFF})re"
    R"re(\x{200B}-\x{2027}\x{202A}-\x{202E}\x{2030}-\x{205E}\x{2060}-\x{2FFF}\x{3001}-\x{10FFFF})re";

constexpr std::string_view PATTERN_SPECIALS = "#$&()*+-.?[\\]^{|}~";

}  // namespace

std::string translate_white_space_classes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 32);
  bool in_bracket = false;
  // Position right after a bracket's opening "[" or "[^": a "]" there is a literal.
  std::size_t bracket_content_start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == 's') {
        out += in_bracket ? WHITE_SPACE_ITEMS : WHITE_SPACE_CLASS;
      } else if (next == 'S') {
        out += in_bracket ? NOT_WHITE_SPACE_ITEMS : NOT_WHITE_SPACE_CLASS;
      } else {
        out += c;
        out += next;
      }
      ++i;
      continue;
    }
    out += c;
    if (!in_bracket && c == '[') {
      in_bracket = true;
      bracket_content_start = i + 1;
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') {
        out += '^';
        ++i;
        bracket_content_start = i + 1;
      }
    } else if (in_bracket && c == ']' && i != bracket_content_start) {
      in_bracket = false;
    }
  }
  return out;
}

std::string escape_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (PATTERN_SPECIALS.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string fill_name_template(std::string_view template_text, std::string_view name) {
  constexpr std::string_view placeholder = "{name}";
  const std::size_t at = template_text.find(placeholder);
  if (at == std::string_view::npos) return std::string(template_text);
  std::string out(template_text.substr(0, at));
  out += escape_pattern(name);
  out += template_text.substr(at + placeholder.size());
  return out;
}

XmlPattern compile_xml_pattern(std::string_view pattern, std::string_view label) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(translate_white_space_classes(pattern), options);
  if (!compiled->ok()) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(label.size()), label.data(),
                 compiled->error().c_str());
    std::abort();
  }
  return compiled;
}

}  // namespace tolvaric::fmod
