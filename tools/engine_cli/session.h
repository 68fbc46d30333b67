#pragma once
// `tolvaric-engine session`: the application's command layer without a window. Each line of the
// input is one request {"command": NAME, "args": {...}}; each reply is written as one line
// {"reply": ...} or {"refused": TEXT}, and each event as {"event": NAME, "payload": ...}, in the
// order they happen. The session ends when the input ends and every reply has been written.

#include <iosfwd>

namespace tolvaric::engine_cli {

int run_session(std::istream& in, std::ostream& out);

}  // namespace tolvaric::engine_cli
