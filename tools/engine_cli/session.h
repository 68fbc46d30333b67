#pragma once
// `tolvaric-engine session`: the application's command layer without a window. Each line of the
// input is one request {"command": NAME, "args": {...}, "id": ID}; each reply is written as one
// line {"reply": ...} or {"refused": TEXT}, and each event as {"event": NAME, "payload": ...}, in
// the order they happen. A request's optional id (a number or a text) is echoed as the first key
// of its reply or refusal and of the progress events of the job it started, so a client can tell
// which line answers which request; without an id those lines carry no "id" key. The session ends
// when the input ends and every reply has been written.

#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tolvaric::engine_cli {

inline constexpr std::string_view NOT_A_REQUEST =
    "a request is one JSON object with a text \"command\"";
inline constexpr std::string_view NOT_JSON = "a request is not valid JSON: ";
inline constexpr std::string_view BAD_REQUEST_ID = "a request's \"id\" is a number or a text";

struct SessionRequest {
  std::string command;
  // The argument value's JSON text ("{}" when the request has none).
  std::string args;
  // The id's JSON text; empty when the request has none.
  std::string id;
};

struct SessionRefusal {
  // The id's JSON text when the line had a usable one, else empty.
  std::string id;
  std::string text;
};

// One input line as a request, or the refusal to write for it.
std::expected<SessionRequest, SessionRefusal> read_session_request(std::string_view line);

// The output line of a reply or refusal to the request with that id (empty: none).
std::string session_answer_line(std::string_view id, bool refused, std::string_view text);

int run_session(std::istream& in, std::ostream& out);

}  // namespace tolvaric::engine_cli
