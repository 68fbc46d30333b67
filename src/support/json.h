#pragma once
// JSON over nlohmann's ordered_json: object fields keep the order in which they were set.

#include <nlohmann/json.hpp>

#include <string>

namespace tolvaric {

using Json = nlohmann::ordered_json;

// One line, no spaces: the form sent to the page and written in progress lines.
std::string to_compact_json(const Json& value);
// Two-space indent, the form of files a user may open (the manifest).
std::string to_pretty_json(const Json& value);

}  // namespace tolvaric
