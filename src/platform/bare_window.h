#pragma once
// The baseline of the desktop benchmark: a plain WebKitGTK window that loads an empty page and
// shows itself when the load has finished. Nothing of the program's own start-up.

namespace tolvaric::platform {

// Runs until the window is closed; 0 on a normal end, 101 without a display.
int bare_window_main(int argc, char** argv);

}  // namespace tolvaric::platform
