#pragma once
// A picture of the whole X screen as PNG, for review artefacts of the window tests (the web view's
// own snapshot shows neither the sticker nor the compositor's transparency).

namespace tolvaric::platform {

// `screen-grab OUT.png`: 0 when written.
int screen_grab_main(int argc, char** argv);

}  // namespace tolvaric::platform
