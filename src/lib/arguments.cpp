#include "lib/arguments.h"

#include <cmath>
#include <cstdio>

namespace tolvaric {

namespace {

// The library's own tree builder, stopped at the first array or object past the limit. The reader
// itself keeps its nesting on the heap; only the built tree's later uses recurse.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  DepthLimitedBuilder(Json& root, std::size_t max_depth)
      : json_sax_dom_parser(root, true), max_depth_(max_depth) {}

  bool start_object(std::size_t elements) {
    return enter() && json_sax_dom_parser::start_object(elements);
  }
  bool start_array(std::size_t elements) {
    return enter() && json_sax_dom_parser::start_array(elements);
  }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool too_deep() const { return too_deep_; }

 private:
  bool enter() {
    if (depth_ == max_depth_) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

[[nodiscard]] ArgResult<std::optional<std::string>> optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

constexpr std::string_view PAYLOAD_FIELDS[] = {
    "applyMode", "donorProjectPath", "eventSelection", "outputRootPath", "planId",
    "scope",     "targetProjectPath"};

[[nodiscard]] std::expected<void, std::string> read_payload_field(ApplyPayload& payload,
                                                                  std::size_t field,
                                                                  const Json& value) {
  if (field == 2) {
    if (!value.is_null() && !value.is_object() && !value.is_array())
      return std::unexpected(invalid_type(value, "struct EventSelection"));
    auto selection = fmod::read_event_selection(value);
    if (!selection) return std::unexpected(selection.error());
    payload.eventSelection = std::move(*selection);
    return {};
  }
  auto text = optional_text(value);
  if (!text) return std::unexpected(text.error());
  std::optional<std::string>* slots[] = {
      &payload.applyMode,        &payload.donorProjectPath, nullptr,
      &payload.outputRootPath,   &payload.planId,           &payload.scope,
      &payload.targetProjectPath};
  *slots[field] = std::move(*text);
  return {};
}

}  // namespace

std::expected<Json, JsonReadFailure> parse_json_within_depth(std::string_view text,
                                                             std::size_t max_depth) {
  Json root;
  DepthLimitedBuilder builder(root, max_depth);
  try {
    if (Json::sax_parse(text, &builder)) return root;
  } catch (const Json::exception& error) {
    return std::unexpected(JsonReadFailure{false, error.what()});
  }
  // The builder stops the read only for depth; every other failure threw above.
  if (builder.too_deep()) return std::unexpected(JsonReadFailure{true, {}});
  return std::unexpected(JsonReadFailure{false, "unreadable JSON"});
}

std::expected<ApplyPayload, std::string> read_apply_payload_value(const Json& value) {
  ApplyPayload payload;
  constexpr std::size_t field_count = std::size(PAYLOAD_FIELDS);
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      for (std::size_t field = 0; field < field_count; ++field) {
        if (key != PAYLOAD_FIELDS[field]) continue;
        if (auto read = read_payload_field(payload, field, member); !read)
          return std::unexpected(read.error());
      }
    }
    return payload;
  }
  if (value.is_array()) {
    if (value.size() < field_count)
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct ApplyPayload with 7 elements");
    if (value.size() > field_count)
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected fewer elements in array");
    for (std::size_t field = 0; field < field_count; ++field) {
      if (auto read = read_payload_field(payload, field, value[field]); !read)
        return std::unexpected(read.error());
    }
    return payload;
  }
  return std::unexpected(invalid_type(value, "struct ApplyPayload"));
}

CommandArgs::CommandArgs(const Json& args, std::string_view command)
    : args_(args), command_(command) {}

const Json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string CommandArgs::refusal(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ +
         "`: " + std::string(reason);
}

std::string CommandArgs::missing(std::string_view key) const {
  return refusal(key, "command " + command_ + " missing required key " + std::string(key));
}

ArgResult<std::string> CommandArgs::required_string(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::unexpected(missing(key));
  if (!value->is_string()) return std::unexpected(refusal(key, invalid_type(*value, "a string")));
  return value->get<std::string>();
}

ArgResult<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::optional<std::string>{};
  auto text = optional_text(*value);
  if (!text) return std::unexpected(refusal(key, text.error()));
  return text;
}

ArgResult<std::optional<bool>> CommandArgs::optional_bool(std::string_view key) const {
  const Json* value = find(key);
  if (!value || value->is_null()) return std::optional<bool>{};
  if (!value->is_boolean()) return std::unexpected(refusal(key, invalid_type(*value, "a boolean")));
  return value->get<bool>();
}

ArgResult<double> CommandArgs::required_number(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::unexpected(missing(key));
  if (!value->is_number()) return std::unexpected(refusal(key, invalid_type(*value, "f64")));
  return value->get<double>();
}

ArgResult<std::optional<std::vector<std::string>>> CommandArgs::optional_string_list(
    std::string_view key) const {
  const Json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::vector<std::string>>{};
  if (!value->is_array()) return std::unexpected(refusal(key, invalid_type(*value, "a sequence")));
  std::vector<std::string> texts;
  texts.reserve(value->size());
  for (const Json& element : *value) {
    if (!element.is_string())
      return std::unexpected(refusal(key, invalid_type(element, "a string")));
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

ArgResult<std::optional<fmod::EventSelection>> CommandArgs::optional_event_selection(
    std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::optional<fmod::EventSelection>{};
  auto selection = fmod::read_event_selection(*value);
  if (!selection) return std::unexpected(refusal(key, selection.error()));
  return std::move(*selection);
}

ArgResult<ApplyPayload> CommandArgs::required_apply_payload(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::unexpected(missing(key));
  auto payload = read_apply_payload_value(*value);
  if (!payload) return std::unexpected(refusal(key, payload.error()));
  return std::move(*payload);
}

}  // namespace tolvaric
