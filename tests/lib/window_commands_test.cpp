// The window and folder-picker commands against the recording host.

#include "lib/fake_host.h"
#include "lib/window_rules.h"

#include <gtest/gtest.h>

namespace tolvaric::testing {
namespace {

TEST(WindowCommands, ZoomFactorIsNormalisedBeforeTheWebViewGetsIt) {
  struct Case {
    std::string factor;
    std::string zoom;
  };
  const std::vector<Case> cases = {{"85", "0.85"}, {"5", "0.1"},    {"750", "5"}, {"10", "0.1"},
                                   {"500", "5"},   {"-3.5", "0.1"}, {"100", "1"}};
  CommandDriver driver;
  for (const Case& c : cases) {
    EXPECT_EQ(driver.call("app_set_zoom_factor", R"({"factor":)" + c.factor + "}"),
              CommandReply::json("true"))
        << c.factor;
  }
  std::vector<std::string> calls = driver.host().window_calls();
  ASSERT_EQ(calls.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(calls[i], "set_window_zoom main " + cases[i].zoom) << cases[i].factor;
  // JSON has no literal for them, but the rule itself takes non-finite values to 100.
  EXPECT_EQ(normalized_zoom_factor(std::numeric_limits<double>::quiet_NaN()), 100);
  EXPECT_EQ(normalized_zoom_factor(-std::numeric_limits<double>::infinity()), 100);
}

TEST(WindowCommands, InitialViewReadyShowsFocusesAndReleasesUnlessHeld) {
  struct Case {
    std::string args;
    int releases;
  };
  const std::vector<Case> cases = {{"{}", 1},
                                   {R"({"holdBrandOverlay":null})", 1},
                                   {R"({"holdBrandOverlay":false})", 1},
                                   {R"({"holdBrandOverlay":true})", 0}};
  for (const Case& c : cases) {
    CommandDriver driver;
    std::atomic<int> releases{0};
    driver.layer().set_release_brand_overlay([&] { ++releases; });
    EXPECT_FALSE(driver.state().initialViewReady);
    EXPECT_EQ(driver.call("app_initial_view_ready", c.args), CommandReply::json("true"));
    EXPECT_TRUE(driver.state().initialViewReady);
    EXPECT_EQ(releases, c.releases) << c.args;
    EXPECT_EQ(driver.host().window_calls(),
              (std::vector<std::string>{"show_window main", "focus_window main"}));
  }
}

TEST(WindowCommands, AFailedStepRefusesAndSkipsTheStepsAfterIt) {
  CommandDriver driver;
  std::atomic<int> releases{0};
  driver.layer().set_release_brand_overlay([&] { ++releases; });
  driver.host().fail("show_window");
  EXPECT_EQ(driver.call("app_focus_window"), CommandReply::refusal("show_window failed"));
  EXPECT_EQ(driver.call("app_initial_view_ready"), CommandReply::refusal("show_window failed"));
  // The flag is set before the window is touched and stays set.
  EXPECT_TRUE(driver.state().initialViewReady);
  EXPECT_EQ(releases, 0);
  EXPECT_EQ(driver.host().window_calls(),
            (std::vector<std::string>{"show_window main", "show_window main"}));
}

TEST(WindowCommands, ToggleMaximizeAsksFirstAndRefusesWithoutAnAnswer) {
  CommandDriver driver;
  EXPECT_EQ(driver.call("window_toggle_maximize"), CommandReply::json("true"));
  EXPECT_EQ(driver.call("window_toggle_maximize"), CommandReply::json("true"));
  EXPECT_EQ(driver.host().window_calls(),
            (std::vector<std::string>{"is_window_maximized main", "maximize_window main",
                                      "is_window_maximized main", "unmaximize_window main"}));
  driver.host().fail("is_window_maximized");
  EXPECT_EQ(driver.call("window_toggle_maximize"),
            CommandReply::refusal("is_window_maximized failed"));
  EXPECT_EQ(driver.host().window_calls().size(), 5u);
}

TEST(WindowCommands, CloseSetsTheFlagAndOnlyPostsTheRequest) {
  CommandDriver driver;
  EXPECT_EQ(driver.call("window_close"), CommandReply::json("true"));
  EXPECT_TRUE(driver.state().closeConfirmed);
  // Nothing happened to the window inside the call; the posted task closes it.
  EXPECT_TRUE(driver.host().window_calls().empty());
  EXPECT_EQ(driver.host().run_posted(), 1u);
  EXPECT_EQ(driver.host().window_calls(), (std::vector<std::string>{"close_window main"}));

  CommandDriver refused;
  refused.host().fail("post_to_interface_thread");
  EXPECT_EQ(refused.call("window_close"), CommandReply::refusal("post_to_interface_thread failed"));
  EXPECT_TRUE(refused.state().closeConfirmed);
}

TEST(WindowCommands, MinimizeActsOnTheCallingWindow) {
  CommandDriver driver;
  EXPECT_EQ(driver.call("window_minimize", "{}", "other"), CommandReply::json("true"));
  EXPECT_EQ(driver.host().window_calls(), (std::vector<std::string>{"minimize_window other"}));
}

TEST(FolderPickers, TitleRuleDefaultTitlesAndTheCreateFolderOption) {
  const std::string word120(120, 'w');
  std::string accented;
  for (int i = 0; i < 130; ++i)
    accented += "\xC3\xA9";  // é, two bytes each
  std::string accented120;
  for (int i = 0; i < 120; ++i)
    accented120 += "\xC3\xA9";
  struct Case {
    std::string command;
    std::optional<std::string> title;  // nullopt: no key
    std::string shown;
    bool may_create;
  };
  const std::vector<Case> cases = {
      {"fmod_select_project_folder", std::nullopt, "Select the FMOD project", false},
      {"fmod_select_output_folder", "", "Select the output folder", true},
      {"fmod_select_banks_folder", "   ", "Select the banks folder", false},
      {"fmod_select_game_folder", "\u3000\u00a0", "Select the War Thunder folder", false},
      {"fmod_select_project_folder", "  Pasta nova \t", "Pasta nova", false},
      {"fmod_select_project_folder", std::string(200, 'x'), std::string(120, 'x'), false},
      {"fmod_select_project_folder", word120, word120, false},
      {"fmod_select_project_folder", "     " + word120, word120, false},
      {"fmod_select_project_folder", std::string(119, 'a') + " b", std::string(119, 'a') + " ",
       false},
      {"fmod_select_project_folder", accented, accented120, false},
  };
  CommandDriver driver;
  driver.host().set_picked_folder("/home/u/Projeto \xF0\x9F\x8E\xB5");
  for (const Case& c : cases) {
    std::string args = c.title ? Json{{"title", *c.title}}.dump() : "{}";
    EXPECT_EQ(driver.call(c.command, args),
              CommandReply::json(Json("/home/u/Projeto \xF0\x9F\x8E\xB5").dump()));
  }
  std::vector<FolderPickerRequest> requests = driver.host().picker_requests();
  ASSERT_EQ(requests.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(requests[i].title, cases[i].shown) << i;
    EXPECT_EQ(requests[i].may_create_folders, cases[i].may_create) << i;
    EXPECT_EQ(requests[i].owner_label, "main");
  }
  driver.host().set_picked_folder(std::nullopt);
  EXPECT_EQ(driver.call("fmod_select_output_folder"), CommandReply::json("null"));
}

}  // namespace
}  // namespace tolvaric::testing
