#pragma once
// The system's own text for an error number, safe to call from any thread.

#include <string>

namespace tolvaric::fmod {

std::string system_error_text(int error_number);

}  // namespace tolvaric::fmod
