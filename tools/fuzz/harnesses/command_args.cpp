// A command's arguments as the page sends them: any text, read under the nesting limit, then by
// every reader a command uses, the apply payload in both its forms.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "lib/arguments.h"
#include "support/json.h"

using namespace tolvaric;

namespace {

constexpr std::string_view PAYLOAD_KEYS[] = {
    "applyMode", "donorProjectPath", "eventSelection", "outputRootPath", "planId",
    "scope",     "targetProjectPath"};

// The other form of a payload value (object for array, array for object); null when it has none.
Json other_payload_form(const Json& value) {
  if (value.is_object()) {
    Json array = Json::array();
    for (std::string_view key : PAYLOAD_KEYS) {
      auto member = value.find(key);
      array.push_back(member == value.end() ? Json() : *member);
    }
    return array;
  }
  if (value.is_array() && value.size() == std::size(PAYLOAD_KEYS)) {
    Json object = Json::object();
    for (std::size_t i = 0; i < value.size(); ++i)
      object[std::string(PAYLOAD_KEYS[i])] = value[i];
    return object;
  }
  return Json();
}

void read_payload_both_ways(const Json& value) {
  auto payload = read_apply_payload_value(value);
  const Json other = other_payload_form(value);
  if (other.is_null()) return;
  auto again = read_apply_payload_value(other);
  fuzz::require(payload.has_value() == again.has_value(),
                "a payload is read alike as an object and as an array");
  if (payload) fuzz::require(*payload == *again, "both payload forms hold the same values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes_of(data, size);
  auto read = parse_json_within_depth(text, MAX_ARGS_DEPTH);
  if (!read) {
    // Only a text that nests too deep may be refused without the library's reader refusing it.
    if (!read.error().tooDeep) {
      const Json plain = Json::parse(text.begin(), text.end(), nullptr, false);
      fuzz::require(plain.is_discarded(), "a text refused as malformed is malformed");
    }
    return 0;
  }
  const Json& args = *read;
  fuzz::require(Json::parse(text) == args, "the limited reader reads what the library reads");
  auto back = parse_json_within_depth(args.dump(), MAX_ARGS_DEPTH);
  fuzz::require(back && *back == args, "a value read within the limit is read back from its text");

  CommandArgs reader(args, "fuzz_command");
  for (std::string_view key : {"projectPath", "label", "factor", "holdBrandOverlay",
                               "targetEventPaths", "eventSelection", "payload"}) {
    (void)reader.required_string(key);
    (void)reader.optional_string(key);
    (void)reader.optional_bool(key);
    (void)reader.required_number(key);
    (void)reader.optional_string_list(key);
    (void)reader.optional_event_selection(key);
    (void)reader.required_apply_payload(key);
  }
  read_payload_both_ways(args);
  if (args.is_object() && args.contains("payload")) read_payload_both_ways(args["payload"]);
  return 0;
}
