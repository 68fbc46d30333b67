#pragma once
// JSON over nlohmann's ordered_json: object fields keep the order in which they were set.

#include "support/json_fwd.h"

#include <nlohmann/json.hpp>
