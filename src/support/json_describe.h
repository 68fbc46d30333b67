#pragma once
// How the page's argument readers name a JSON value they did not expect, worded as the reader of
// the page's JSON words it: null, boolean `true`, integer `1`, floating point `1.5`,
// string "text", sequence, map.

#include "support/json_fwd.h"

#include <string>

namespace tolvaric {

std::string describe_json_value(const Json& value);

}  // namespace tolvaric
