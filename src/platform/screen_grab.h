#pragma once
// A picture of the whole X screen as PNG, for review artefacts of the window tests (the web view's
// own snapshot shows neither the sticker nor the compositor's transparency), or as a binary PPM
// for the tests that look at its pixels.

namespace tolvaric::platform {

// `screen-grab OUT.png` or `screen-grab OUT.ppm`: 0 when written.
int screen_grab_main(int argc, char** argv);

}  // namespace tolvaric::platform
