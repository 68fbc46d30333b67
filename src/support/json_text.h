#pragma once
// Compact JSON text written straight from records, for replies too big to build twice: the bytes
// are exactly those to_compact_json gives for the same values in the same order (the same escapes,
// ill-formed UTF-8 replaced the same way), without a JSON tree in between. Set to throw on
// ill-formed UTF-8, it gives the bytes, or the error, of Json::dump() with its defaults.

#include "support/json_fwd.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric {

// What a string that is not UTF-8 becomes: its bad bytes replaced as to_compact_json does, or
// the error Json::dump() throws by default (for callers whose reply fails on such text).
enum class InvalidUtf8 { Replace, Throw };

class JsonTextWriter {
 public:
  explicit JsonTextWriter(InvalidUtf8 invalid_utf8 = InvalidUtf8::Replace)
      : invalid_utf8_(invalid_utf8) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The next member's name; its value follows with one of the calls below.
  void key(std::string_view name);
  void string(std::string_view text);
  void number(std::uint64_t value);
  void boolean(bool value);
  void null();
  // A small value built as a tree (a summary, a record of a few fields).
  void value(const Json& json);
  // Members of the object open here, written by another writer as the text between its own
  // object's braces (`"a":1,"b":2`; nothing when empty): lets parts of one big object be written
  // side by side and joined in order.
  void members(std::string_view text);

  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void append_string(std::string_view text);

  InvalidUtf8 invalid_utf8_;
  std::string out_;
  // One entry per open object or array: whether it holds nothing yet.
  std::vector<bool> empty_;
  bool after_key_ = false;
};

}  // namespace tolvaric
