#pragma once
// Reading a command's arguments exactly as the page sends them: camelCase keys, unknown keys
// ignored, null taken as absent for optional arguments. A failure is the whole refusal text:
// "invalid args `<key>` for command `<command>`: <reason>", the reason worded as the page's JSON
// reader words it.

#include "fmod/plan/event_selection.h"
#include "support/json.h"
#include "support/json_describe.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric {

// How deep a call's arguments may nest (the argument object itself is the first level). JSON values
// are copied, compared and written back as text by recursion, one stack frame per level, so a call
// nested deeper is refused while its text is read, before any of it is built.
inline constexpr std::size_t MAX_ARGS_DEPTH = 128;
// The refusal of such a call, wherever it arrives (page message, session line, dispatcher).
inline constexpr std::string_view ARGS_TOO_DEEP = "args nested deeper than 128 levels";

struct JsonReadFailure {
  // The text's arrays and objects nest deeper than the limit (the text may be valid JSON).
  bool tooDeep = false;
  // The JSON reader's own message for a malformed text; empty when tooDeep.
  std::string reason;
};

// Reads one JSON text as Json::parse does, except that arrays and objects may nest at most
// `max_depth` levels: the read stops at the first level past that. Nothing deeper is ever built.
[[nodiscard]] std::expected<Json, JsonReadFailure> parse_json_within_depth(std::string_view text,
                                                                           std::size_t max_depth);

// The apply command's one argument, held as sent.
struct ApplyPayload {
  std::optional<std::string> applyMode;
  std::optional<std::string> donorProjectPath;
  std::optional<fmod::EventSelection> eventSelection;
  std::optional<std::string> outputRootPath;
  std::optional<std::string> planId;
  std::optional<std::string> scope;
  std::optional<std::string> targetProjectPath;
  bool operator==(const ApplyPayload&) const = default;
};

// The reader's reason for an ApplyPayload value (without the "invalid args" prefix).
[[nodiscard]] std::expected<ApplyPayload, std::string> read_apply_payload_value(const Json& value);

template <typename T>
using ArgResult = std::expected<T, std::string>;

class CommandArgs {
 public:
  // `args` is the call's argument object; any other value reads as an object without keys.
  CommandArgs(const Json& args, std::string_view command);

  [[nodiscard]] ArgResult<std::string> required_string(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<std::string>> optional_string(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<bool>> optional_bool(std::string_view key) const;
  [[nodiscard]] ArgResult<double> required_number(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<std::vector<std::string>>> optional_string_list(
      std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<fmod::EventSelection>> optional_event_selection(
      std::string_view key) const;
  [[nodiscard]] ArgResult<ApplyPayload> required_apply_payload(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;
  std::string refusal(std::string_view key, std::string_view reason) const;
  std::string missing(std::string_view key) const;
  const Json& args_;
  std::string command_;
};

}  // namespace tolvaric
