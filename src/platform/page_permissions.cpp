/*
 * Decides by string checks alone which page calls may proceed, which links may be opened and which
 * addresses belong to the program. It keeps no state.
 */
#include "platform/page_permissions.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/app_config.h"

namespace tolvaric::platform {

namespace {

// Must match the names handled in Desktop::handle_host_service: one missing here is refused before
// it gets there.
constexpr std::array<std::string_view, 9> kAllowedServices = {
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:dialog|message",
    "plugin:notification|is_permission_granted",
    "plugin:notification|request_permission",
    "plugin:notification|notify",
    "plugin:opener|open_url",
    "plugin:window|start_dragging",
    "plugin:window|internal_toggle_maximize",
};

// The unsigned char parameter matters, because std::tolower is undefined for negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

CallDecision decide_call(std::string_view command, bool from_main_page) {
  // Tested first, so another page is refused whatever it asks for.
  if (!from_main_page) return {CallKind::kRefused, "not allowed"};
  if (!command.starts_with("plugin:")) return {CallKind::kProgramCommand, {}};
  if (std::find(kAllowedServices.begin(), kAllowedServices.end(), command) !=
      kAllowedServices.end()) {
    return {CallKind::kHostService, {}};
  }
  return {CallKind::kRefused, std::string(command) + " not allowed"};
}

bool is_openable_url(std::string_view url, std::string_view maker_host) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size() || lower(url.substr(0, scheme.size())) != scheme) return false;
  // Controls and blanks never belong in a link handed to another program.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  }
  const std::string_view rest = url.substr(scheme.size());
  const size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (!port.empty() && port != "443") return false;
    host = authority.substr(0, colon);
  }
  return !host.empty() && lower(host) == lower(maker_host);
}

bool is_own_page(std::string_view uri) {
  // The added slash ends the host name, so a longer host that merely begins with the origin's text
  // does not match.
  const std::string origin = std::string(config::kOrigin) + "/";
  return uri.starts_with(origin);
}

}  // namespace tolvaric::platform
