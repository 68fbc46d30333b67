#include "support/json.h"

namespace tolvaric {

// Invalid UTF-8 never reaches here in practice (texts are decoded lossily first), but a stray
// byte must not abort a whole reply: replace it rather than throw.
std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tolvaric
