#include "platform/page_permissions.h"

#include <gtest/gtest.h>

namespace tolvaric::platform {
namespace {

TEST(PagePermissions, CallsFromTheMainPage) {
  struct Case {
    const char* command;
    CallKind kind;
    const char* refusal;
  };
  const Case cases[] = {
      {"fmod_analyze_project", CallKind::kProgramCommand, ""},
      {"no_such_command", CallKind::kProgramCommand, ""},  // the command layer refuses it
      {"plugin:event|listen", CallKind::kHostService, ""},
      {"plugin:event|unlisten", CallKind::kHostService, ""},
      {"plugin:dialog|message", CallKind::kHostService, ""},
      {"plugin:notification|is_permission_granted", CallKind::kHostService, ""},
      {"plugin:notification|request_permission", CallKind::kHostService, ""},
      {"plugin:notification|notify", CallKind::kHostService, ""},
      {"plugin:opener|open_url", CallKind::kHostService, ""},
      {"plugin:window|start_dragging", CallKind::kHostService, ""},
      {"plugin:window|internal_toggle_maximize", CallKind::kHostService, ""},
      {"plugin:dialog|open", CallKind::kRefused, "plugin:dialog|open not allowed"},
      {"plugin:dialog|confirm", CallKind::kRefused, "plugin:dialog|confirm not allowed"},
      {"plugin:window|minimize", CallKind::kRefused, "plugin:window|minimize not allowed"},
      {"plugin:window|close", CallKind::kRefused, "plugin:window|close not allowed"},
      {"plugin:opener|reveal_item_in_dir", CallKind::kRefused,
       "plugin:opener|reveal_item_in_dir not allowed"},
      {"plugin:updater|check", CallKind::kRefused, "plugin:updater|check not allowed"},
      {"plugin:event|listen ", CallKind::kRefused, "plugin:event|listen  not allowed"},
      {"plugin:EVENT|listen", CallKind::kRefused, "plugin:EVENT|listen not allowed"},
  };
  for (const Case& c : cases) {
    const CallDecision decision = decide_call(c.command, true);
    EXPECT_EQ(decision.kind, c.kind) << c.command;
    EXPECT_EQ(decision.refusal, c.refusal) << c.command;
  }
}

TEST(PagePermissions, EveryCallFromAnotherPageIsRefused) {
  for (const char* command : {"fmod_busy", "get_brand_overlay_active", "plugin:event|listen",
                              "plugin:opener|open_url", "plugin:updater|check"}) {
    const CallDecision decision = decide_call(command, false);
    EXPECT_EQ(decision.kind, CallKind::kRefused) << command;
    EXPECT_EQ(decision.refusal, "not allowed") << command;
  }
}

TEST(LinkOpener, OnlyHttpsLinksOnTheMakersHost) {
  const std::pair<const char*, bool> cases[] = {
      {"https://roduze.com/", true},
      {"https://roduze.com", true},
      {"https://roduze.com/tolvaric?lang=en#top", true},
      {"HTTPS://RODUZE.COM/Path", true},
      {"https://roduze.com:443/a", true},
      {"http://roduze.com/", false},
      {"https://www.roduze.com/", false},
      {"https://roduze.com.evil.example/", false},
      {"https://evil.example/roduze.com", false},
      {"https://user@roduze.com/", false},
      {"https://user:pw@roduze.com/", false},
      {"https://evil.example@roduze.com/", false},
      {"https://roduze.com@evil.example/", false},
      {"https://roduze.com:8443/", false},
      {"https://roduze.com\\@evil.example/", false},
      {"https://roduze.com/ a", false},
      {" https://roduze.com/", false},
      {"mailto:team@roduze.com", false},
      {"roduze.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"https://", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(is_openable_url(url, "roduze.com"), allowed) << url;
  }
}

TEST(OwnPages, OnlyTheProgramsOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/brand-overlay.html", true},
      {"app://localhost/", true},
      {"app://localhost", false},
      {"app://localhost.evil/index.html", false},
      {"app://other/index.html", false},
      {"https://localhost/index.html", false},
      {"file:///tmp/x.html", false},
      {"about:blank", false},
  };
  for (const auto& [uri, own] : cases)
    EXPECT_EQ(is_own_page(uri), own) << uri;
}

}  // namespace
}  // namespace tolvaric::platform
