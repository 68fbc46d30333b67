#include "support/json_text.h"

#include "support/json.h"
#include "support/unicode.h"

#include <charconv>

namespace tolvaric {

void JsonTextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_.push_back(',');
  empty_.back() = false;
}

void JsonTextWriter::begin_object() {
  before_value();
  out_.push_back('{');
  empty_.push_back(true);
}

void JsonTextWriter::end_object() {
  empty_.pop_back();
  out_.push_back('}');
}

void JsonTextWriter::begin_array() {
  before_value();
  out_.push_back('[');
  empty_.push_back(true);
}

void JsonTextWriter::end_array() {
  empty_.pop_back();
  out_.push_back(']');
}

void JsonTextWriter::key(std::string_view name) {
  before_value();
  append_string(name);
  out_.push_back(':');
  after_key_ = true;
}

void JsonTextWriter::string(std::string_view text) {
  before_value();
  append_string(text);
}

void JsonTextWriter::number(std::uint64_t value) {
  before_value();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

void JsonTextWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonTextWriter::null() {
  before_value();
  out_ += "null";
}

void JsonTextWriter::value(const Json& json) {
  before_value();
  out_ += invalid_utf8_ == InvalidUtf8::Throw ? json.dump() : to_compact_json(json);
}

void JsonTextWriter::members(std::string_view text) {
  if (text.empty()) return;
  before_value();
  out_ += text;
}

void JsonTextWriter::append_string(std::string_view text) {
  // Ill-formed text is rare (names read lossily are well formed already); the JSON library's own
  // replacement rules then decide its bytes.
  // The library's strict dump throws here, with the offending byte's index within this text.
  if (!is_valid_utf8(text)) {
    const Json tree(std::string{text});
    out_ += invalid_utf8_ == InvalidUtf8::Throw ? tree.dump() : to_compact_json(tree);
    return;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  out_.push_back('"');
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out_.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (byte) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        out_ += "\\u00";
        out_.push_back(HEX[byte >> 4]);
        out_.push_back(HEX[byte & 0xF]);
    }
  }
  out_.append(text.substr(plain));
  out_.push_back('"');
}

}  // namespace tolvaric
