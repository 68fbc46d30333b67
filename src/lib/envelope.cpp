#include "lib/envelope.h"

namespace tolvaric {

std::string failure_envelope(std::string_view fallback, std::string_view error) {
  Json envelope;
  envelope["success"] = false;
  envelope["error"] = std::string(error.empty() ? fallback : error);
  // A message that is not UTF-8 must still reach the page; its bad bytes become U+FFFD.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string success_envelope_text(std::string_view key, std::string_view payload_json) {
  std::string text;
  text.reserve(payload_json.size() + key.size() + 20);
  text += "{\"success\":true,";
  text += Json(std::string(key)).dump();
  text += ':';
  text += payload_json;
  text += '}';
  return text;
}

}  // namespace tolvaric
