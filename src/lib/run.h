#pragma once

namespace tolvaric {

// The application's version as shown to users.
const char* application_version();

}  // namespace tolvaric
