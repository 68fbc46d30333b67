#pragma once

namespace tolvaric::platform {

// Starts the desktop program: one instance per user and data folder, the command layer, the main
// window and the corner sticker, then the event loop. Returns the process exit status: 0 after the
// main window closed (or when another copy was brought forward), 101 when start-up failed.
int run_desktop(int argc, char** argv);

}  // namespace tolvaric::platform
