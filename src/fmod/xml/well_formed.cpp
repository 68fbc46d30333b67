#include "fmod/xml/well_formed.h"

#include <libxml/parser.h>

#include <array>
#include <climits>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "support/unicode.h"

namespace tolvaric::fmod {

namespace {

// A text at least this long is judged by a context of its own; shorter ones share their thread's.
constexpr std::size_t OWN_CONTEXT_SIZE = std::size_t{64} * 1024;
// The bytes of shorter texts a shared context judges before it is made anew.
constexpr std::size_t SHARED_CONTEXT_BYTES = std::size_t{1024} * 1024;

// A parser context that only gives a verdict: the parser checks well-formedness itself, so the
// document's elements and text need not become a tree (most of the time of a whole-file check).
// The document and its type declaration still do, so that declared entities are judged as before.
xmlParserCtxtPtr new_verdict_context() {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return nullptr;
  xmlSAXHandler* sax = context->sax;
  sax->startElementNs = nullptr;
  sax->endElementNs = nullptr;
  sax->startElement = nullptr;
  sax->endElement = nullptr;
  sax->characters = nullptr;
  sax->ignorableWhitespace = nullptr;
  sax->cdataBlock = nullptr;
  sax->comment = nullptr;
  sax->processingInstruction = nullptr;
  sax->reference = nullptr;
  return context;
}

bool judge(xmlParserCtxtPtr context, std::string_view text) {
  constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // The read starts by resetting the context: what one document left (its tree, entities, error,
  // verdict) never reaches the next; only the dictionary of names stays.
  xmlDocPtr document = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()),
                                         nullptr, nullptr, options);
  const bool well_formed = document != nullptr && context->wellFormed != 0;
  if (document != nullptr) xmlFreeDoc(document);
  return well_formed;
}

// A thread's context for short texts. Making a context and its dictionary takes libxml2's global
// locks, which the threads of a stage checking thousands of files would otherwise queue on. The
// dictionary of names grows with every text; it is dropped after SHARED_CONTEXT_BYTES of them, so
// that it stays far below the parser's dictionary limit and a text's verdict is the one a fresh
// context gives.
class SharedContext {
 public:
  SharedContext() = default;
  SharedContext(const SharedContext&) = delete;
  SharedContext& operator=(const SharedContext&) = delete;
  ~SharedContext() { drop(); }

  xmlParserCtxtPtr take(std::size_t size) {
    if (context_ != nullptr && judged_bytes_ + size > SHARED_CONTEXT_BYTES) drop();
    if (context_ == nullptr) context_ = new_verdict_context();
    judged_bytes_ += size;
    return context_;
  }

 private:
  void drop() {
    if (context_ != nullptr) xmlFreeParserCtxt(context_);
    context_ = nullptr;
    judged_bytes_ = 0;
  }

  xmlParserCtxtPtr context_ = nullptr;
  std::size_t judged_bytes_ = 0;
};

// Reads a document of the plain form FMOD Studio saves, byte by byte: any construct outside that
// form ends the reading with "not plain", and the parser then judges the text.
class PlainDocument {
 public:
  explicit PlainDocument(std::string_view text) : text_(text) {}

  bool read() {
    constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    if (text_.size() > PLAIN_MOST_BYTES || !text_.starts_with(declaration)) return false;
    pos_ = declaration.size();
    skip_space();
    if (!element()) return false;
    skip_space();
    return pos_ == text_.size();
  }

 private:
  static constexpr std::size_t PLAIN_MOST_BYTES = std::size_t{1} << 20;
  static constexpr std::size_t MOST_DEPTH = 64;
  static constexpr std::size_t MOST_NAME = 1000;
  static constexpr std::size_t MOST_ATTRIBUTES = 16;

  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  static bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // The bytes from pos_ on for which `take` holds are passed over. The loops keep their place in
  // a local: a store to the member could alias the text's bytes for the compiler.
  template <typename Take>
  void skip_while(Take&& take) {
    std::size_t at = pos_;
    const std::size_t size = text_.size();
    const char* const bytes = text_.data();
    while (at < size && take(bytes[at]))
      ++at;
    pos_ = at;
  }

  // Returns whether any white space was skipped.
  bool skip_space() {
    const std::size_t start = pos_;
    skip_while(is_space);
    return pos_ != start;
  }

  // An ASCII name without ":" (the parser's namespace handling never comes into it).
  std::optional<std::string_view> name() {
    const std::size_t start = pos_;
    if (at_end() || !is_name_start(peek())) return std::nullopt;
    skip_while(is_name_char);
    if (pos_ - start > MOST_NAME) return std::nullopt;
    return text_.substr(start, pos_ - start);
  }

  // One of the five entities every document has, just after its "&".
  bool entity() {
    for (const std::string_view known : {"amp;", "lt;", "gt;", "quot;", "apos;"}) {
      if (text_.substr(pos_).starts_with(known)) {
        pos_ += known.size();
        return true;
      }
    }
    return false;
  }

  // One character of text that XML allows (a tab, a line break or from U+0020 on, but U+FFFE and
  // U+FFFF), as valid UTF-8.
  bool character() {
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    if (lead < 0x80) {
      if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') return false;
      ++pos_;
      return true;
    }
    const std::optional<Utf8Char> decoded = decode_utf8_at(text_, pos_);
    if (!decoded || decoded->code_point == 0xFFFE || decoded->code_point == 0xFFFF) return false;
    pos_ += decoded->length;
    return true;
  }

  // Whether the byte is an ASCII character that text and attribute values take as it is: from
  // U+0020 on, a tab or a line break, but for the bytes these readers look at.
  static bool plain_byte(unsigned char c) {
    static const std::array<bool, 256> plain = [] {
      std::array<bool, 256> table{};
      for (int b = 0x20; b < 0x80; ++b)
        table[b] = true;
      for (const char special : {'<', '&', '>', '"', '\''})
        table[static_cast<unsigned char>(special)] = false;
      table['\t'] = table['\n'] = table['\r'] = true;
      return table;
    }();
    return plain[c];
  }

  void skip_plain_bytes() {
    skip_while([](char c) { return plain_byte(static_cast<unsigned char>(c)); });
  }

  // A quoted attribute value: characters, the five entities, no "<".
  bool attribute_value() {
    if (at_end() || (peek() != '"' && peek() != '\'')) return false;
    const char quote = peek();
    ++pos_;
    while (true) {
      skip_plain_bytes();
      if (at_end()) return false;
      const char c = peek();
      if (c == quote) {
        ++pos_;
        return true;
      }
      if (c == '<') return false;
      if (c == '&') {
        ++pos_;
        if (!entity()) return false;
        continue;
      }
      if (!character()) return false;
    }
  }

  // Names beginning with "xml" in any case are reserved; the parser gives some of them meaning.
  static bool reserved(std::string_view name) {
    const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    return name.size() >= 3 && lower(name[0]) == 'x' && lower(name[1]) == 'm' &&
           lower(name[2]) == 'l';
  }

  // The tag after "<": its name, its attributes (each name once), then ">" or "/>"; no name of
  // the "xml" family. Sets `empty` for "/>".
  std::optional<std::string_view> start_tag(bool& empty) {
    const std::optional<std::string_view> tag = name();
    if (!tag || reserved(*tag)) return std::nullopt;
    // Left unset but for the names seen so far.
    struct Seen {
      std::size_t at;
      std::size_t size;
    };
    Seen attributes[MOST_ATTRIBUTES];
    std::size_t count = 0;
    while (true) {
      const bool spaced = skip_space();
      if (at_end()) return std::nullopt;
      if (peek() == '>') {
        ++pos_;
        empty = false;
        return tag;
      }
      if (peek() == '/') {
        if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '>') return std::nullopt;
        pos_ += 2;
        empty = true;
        return tag;
      }
      if (!spaced || count == MOST_ATTRIBUTES) return std::nullopt;
      const std::optional<std::string_view> attribute = name();
      if (!attribute || reserved(*attribute)) return std::nullopt;
      for (std::size_t i = 0; i < count; ++i) {
        if (text_.substr(attributes[i].at, attributes[i].size) == *attribute) return std::nullopt;
      }
      attributes[count++] = {static_cast<std::size_t>(attribute->data() - text_.data()),
                             attribute->size()};
      skip_space();
      if (at_end() || peek() != '=') return std::nullopt;
      ++pos_;
      skip_space();
      if (!attribute_value()) return std::nullopt;
    }
  }

  // The root element and everything in it, with a stack of the open elements' names.
  bool element() {
    std::vector<std::string_view> open;
    if (at_end() || peek() != '<') return false;
    while (true) {
      // At a "<".
      ++pos_;
      if (at_end()) return false;
      if (peek() == '/') {
        ++pos_;
        const std::optional<std::string_view> closed = name();
        if (!closed || open.empty() || *closed != open.back()) return false;
        skip_space();
        if (at_end() || peek() != '>') return false;
        ++pos_;
        open.pop_back();
        if (open.empty()) return true;
      } else {
        bool empty = false;
        const std::optional<std::string_view> tag = start_tag(empty);
        if (!tag) return false;
        if (empty) {
          if (open.empty()) return true;
        } else {
          if (open.size() == MOST_DEPTH) return false;
          open.push_back(*tag);
        }
      }
      if (!text_until_tag()) return false;
    }
  }

  // Character data up to the next "<": characters and the five entities, never "]]>".
  bool text_until_tag() {
    while (true) {
      skip_plain_bytes();
      if (at_end()) return false;
      const char c = peek();
      if (c == '<') return true;
      if (c == '&') {
        ++pos_;
        if (!entity()) return false;
        continue;
      }
      if (c == '>' && pos_ >= 2 && text_[pos_ - 1] == ']' && text_[pos_ - 2] == ']') return false;
      if (!character()) return false;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool is_plain_well_formed_xml(std::string_view text) {
  return PlainDocument(text).read();
}

bool is_well_formed_xml(std::string_view text) {
  // Files as FMOD Studio saves them need no parser; anything else gets the parser's verdict.
  if (is_plain_well_formed_xml(text)) return true;
  return is_well_formed_xml_by_parser(text);
}

bool is_well_formed_xml_by_parser(std::string_view text) {
  // The parser's global state must be set up once before threads use it.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;

  if (text.size() < OWN_CONTEXT_SIZE) {
    thread_local SharedContext shared;
    xmlParserCtxtPtr context = shared.take(text.size());
    if (context == nullptr) return false;
    return judge(context, text);
  }
  xmlParserCtxtPtr context = new_verdict_context();
  if (context == nullptr) return false;
  const bool well_formed = judge(context, text);
  xmlFreeParserCtxt(context);
  return well_formed;
}

}  // namespace tolvaric::fmod
