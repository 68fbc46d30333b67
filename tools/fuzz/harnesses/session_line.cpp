// One input line of `tolvaric-engine session`: any bytes, read as a request. What it accepts must
// pass the dispatcher's own reader, and every answer it writes is one JSON object that echoes the
// request's id.

#include <cstddef>
#include <cstdint>

#include "engine_cli/session.h"
#include "fuzz_input.h"
#include "lib/arguments.h"
#include "support/json.h"

using namespace tolvaric;
using namespace tolvaric::engine_cli;

namespace {

void check_answer_line(const std::string& id, bool refused, std::string_view text) {
  const std::string line = session_answer_line(id, refused, refused ? text : "null");
  fuzz::require(line.find('\n') == std::string::npos, "an answer is one line");
  auto parsed = parse_json_within_depth(line, 2);
  fuzz::require(parsed && parsed->is_object(), "an answer line is one JSON object");
  fuzz::require(parsed->contains(refused ? "refused" : "reply"), "an answer says what it is");
  if (id.empty()) {
    fuzz::require(!parsed->contains("id"), "an answer without an id has no id key");
  } else {
    fuzz::require(parsed->contains("id") && (*parsed)["id"] == Json::parse(id),
                  "an answer echoes the request's id");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::bytes_of(data, size);
  auto request = read_session_request(line);
  if (!request) {
    check_answer_line(request.error().id, true, request.error().text);
    return 0;
  }
  auto args = parse_json_within_depth(request->args, MAX_ARGS_DEPTH);
  fuzz::require(args.has_value(), "an accepted request's args pass the dispatcher's reader");
  if (!request->id.empty()) {
    const Json id = Json::parse(request->id);
    fuzz::require(id.is_number() || id.is_string(), "an id is a number or a text");
  }
  check_answer_line(request->id, false, {});
  check_answer_line(request->id, true, request->command);
  return 0;
}
