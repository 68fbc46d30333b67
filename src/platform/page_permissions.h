#pragma once
// Which calls the host answers from which page. The program's own commands pass from the main
// page; of the host's services only the few the page uses pass; any call from another page
// (another origin, the corner sticker) is refused.

#include <string>
#include <string_view>

namespace tolvaric::platform {

enum class CallKind {
  kProgramCommand,  // handed to the command layer, which refuses names it does not know
  kHostService,     // one of the allowed "plugin:" services
  kRefused,
};

struct CallDecision {
  CallKind kind;
  std::string refusal;  // the text the page's promise rejects with, for kRefused
};

// `from_main_page`: the call came from the main window's web view while it shows a page of the
// program's own origin.
CallDecision decide_call(std::string_view command, bool from_main_page);

// True when `url` may go to the desktop's browser: https, host exactly `maker_host` (any case),
// no user or password, no other port.
bool is_openable_url(std::string_view url, std::string_view maker_host);

// True when a navigation of a program window to `uri` stays on the program's own origin.
bool is_own_page(std::string_view uri);

}  // namespace tolvaric::platform
