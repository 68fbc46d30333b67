#pragma once

namespace tolvaric {

// Starts the application and returns the process exit status.
int run(int argc, char** argv);

// The application's name and version as shown to users.
const char* application_name();
const char* application_version();

}  // namespace tolvaric
