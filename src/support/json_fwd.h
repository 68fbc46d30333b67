#pragma once
// The engine's JSON type by name only, for headers that declare JSON forms of their records: the
// whole JSON library is parsed only by the sources that build or read JSON (they include json.h).

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tolvaric {

using Json = nlohmann::ordered_json;

// One line, no spaces: the form sent to the page and written in progress lines.
std::string to_compact_json(const Json& value);
// Two-space indent, the form of files a user may open (the manifest).
std::string to_pretty_json(const Json& value);

}  // namespace tolvaric
