// Every command name, unknown names and the argument refusals, sent as the page sends them.

#include "common/test_support.h"
#include "lib/arguments.h"
#include "lib/fake_host.h"
#include "lib/fault_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvaric::testing {
namespace {

// One call with the reply it must give. An expected reply left as {} has an empty text, which the
// first test below takes as a sign to check only the form of the reply.
struct CallCase {
  std::string command;
  std::string args;
  CommandReply expected;
};

// Member order matters. home comes first because the later initialisers build paths from it, and
// driver comes last, so it is built after the variables are set and destroyed before they are
// restored.
class DispatcherTest : public ::testing::Test {
 protected:
  // The game folder must not come from this machine's own folders.
  TempDir home;
  ScopedEnv appdata{"APPDATA", std::nullopt};
  ScopedEnv local{"LOCALAPPDATA", std::nullopt};
  // Neither this folder nor the data folder is created, so the lookup finds no hint and no game,
  // and fmod_game_folder answers an empty string.
  ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").string()};
  ScopedEnv data{"XDG_DATA_HOME", (home / "data").string()};
  CommandDriver driver;
};

TEST_F(DispatcherTest, EveryCommandNameIsAnsweredByItsOwnBody) {
  const CommandReply yes = CommandReply::json("true");
  // All calls share one driver and run in this order. The analysis of a relative path fails and
  // leaves no inventory behind, which is why the compare and plan calls after it still answer that
  // both inventories are required. A successful analysis added above them would change those
  // replies.
  const std::vector<CallCase> cases = {
      {"fmod_busy", "{}", CommandReply::json("false")},
      {"fmod_cancel", "{}", CommandReply::json("false")},
      {"fmod_game_folder", "{}", CommandReply::json("\"\"")},
      {"app_focus_window", "{}", yes},
      {"app_initial_view_ready", "{}", yes},
      {"app_set_zoom_factor", R"({"factor":85})", yes},
      {"window_minimize", "{}", yes},
      {"window_toggle_maximize", "{}", yes},
      {"window_close", "{}", yes},
      {"app_get_version", "{}", CommandReply::json("\"1.2.1\"")},
      {"fmod_select_project_folder", "{}", CommandReply::json("null")},
      {"fmod_select_output_folder", "{}", CommandReply::json("null")},
      {"fmod_select_banks_folder", "{}", CommandReply::json("null")},
      {"fmod_select_game_folder", "{}", CommandReply::json("null")},
      {"fmod_check_mod_banks", R"({"modFolder":"/m","gameFolder":"/g"})",
       CommandReply::json(R"({"success":false,"error":"Conferencia de banks desativada."})")},
      {"fmod_analyze_project", R"({"projectPath":"relative/nowhere"})", {}},
      {"fmod_compare_projects", "{}",
       CommandReply::json(R"({"success":false,"error":"Inventarios do alvo e doador sao )"
                          R"(obrigatorios para comparar."})")},
      {"fmod_create_plan", "{}",
       CommandReply::json(R"({"success":false,"error":"Inventarios do alvo e doador sao )"
                          R"(obrigatorios para criar o plano."})")},
      {"fmod_apply_migration", R"({"payload":{}})", {}},
      {"fmod_studio_info", "{}", CommandReply::json(R"({"found":false,"version":"","wanted":""})")},
      {"fmod_studio_check", "{}",
       CommandReply::json(R"({"success":false,"error":"Nenhuma copia migrada para verificar."})")},
      {"show_item_in_folder", R"({"fullPath":"not/absolute"})", CommandReply::json("false")},
  };
  for (const CallCase& c : cases) {
    CommandReply reply = driver.call(c.command, c.args);
    // An empty expected text would never be a useful exact match, so it selects the looser check.
    if (c.expected.text.empty()) {
      // Engine failures whose text is the engine's own: an envelope, never a refusal.
      EXPECT_FALSE(reply.refused) << c.command << " " << describe(reply);
      // Only the start of the envelope is compared, up to the opening quote of the message, so the
      // engine may reword its error without breaking this test.
      EXPECT_TRUE(reply.text.starts_with(R"({"success":false,"error":")"))
          << c.command << " " << describe(reply);
    } else {
      EXPECT_EQ(reply, c.expected) << c.command << " " << describe(reply);
    }
  }
}

TEST_F(DispatcherTest, NamesOutsideTheSetAreRefusedAsNotFound) {
  // Names are matched exactly: a change of case, a blank at either end, a shortened name or an
  // empty one is not found. The remaining names are refused because this driver has no such
  // commands registered; a later test adds one of them and gets an answer.
  for (std::string name :
       {"FMOD_BUSY", "fmod_busy ", " fmod_busy", "fmod_bus", "", "get_brand_overlay_active",
        "app_release_brand_overlay", "get_update_status", "install_and_restart_update",
        "plugin:event|listen"}) {
    // The name is repeated as it was sent, blanks included, so the empty name gives a text with
    // two spaces in a row.
    EXPECT_EQ(driver.call(name), CommandReply::refusal("Command " + name + " not found")) << name;
  }
}

TEST_F(DispatcherTest, ArgumentErrorsRefuseTheCallWithTheReadersReason) {
  // The reason names the argument, the command and the kind of value found. A missing required key
  // and a key that is null are told apart: the first is reported as missing, the second as an
  // invalid type. A wrong member inside payload is still reported under payload, since that is the
  // argument being read. The payload may also be an array of exactly seven elements, so six and
  // eight are refused with different texts.
  const std::vector<CallCase> cases = {
      {"fmod_analyze_project", "{}",
       CommandReply::refusal("invalid args `projectPath` for command `fmod_analyze_project`: "
                             "command fmod_analyze_project missing required key projectPath")},
      {"fmod_analyze_project", R"({"projectPath":1})",
       CommandReply::refusal("invalid args `projectPath` for command `fmod_analyze_project`: "
                             "invalid type: integer `1`, expected a string")},
      {"fmod_analyze_project", R"({"projectPath":null})",
       CommandReply::refusal("invalid args `projectPath` for command `fmod_analyze_project`: "
                             "invalid type: null, expected a string")},
      {"fmod_analyze_project", R"({"projectPath":"/p","label":false})",
       CommandReply::refusal("invalid args `label` for command `fmod_analyze_project`: "
                             "invalid type: boolean `false`, expected a string")},
      {"fmod_apply_migration", "{}",
       CommandReply::refusal("invalid args `payload` for command `fmod_apply_migration`: "
                             "command fmod_apply_migration missing required key payload")},
      {"fmod_apply_migration", R"({"payload":null})",
       CommandReply::refusal("invalid args `payload` for command `fmod_apply_migration`: "
                             "invalid type: null, expected struct ApplyPayload")},
      {"fmod_apply_migration", R"({"payload":"copy"})",
       CommandReply::refusal("invalid args `payload` for command `fmod_apply_migration`: "
                             "invalid type: string \"copy\", expected struct ApplyPayload")},
      {"fmod_apply_migration", R"({"payload":[null,null,null,null,null,null]})",
       CommandReply::refusal("invalid args `payload` for command `fmod_apply_migration`: "
                             "invalid length 6, expected struct ApplyPayload with 7 elements")},
      {"fmod_apply_migration", R"({"payload":[null,null,null,null,null,null,null,null]})",
       CommandReply::refusal("invalid args `payload` for command `fmod_apply_migration`: "
                             "invalid length 8, expected fewer elements in array")},
      {"fmod_apply_migration", R"({"payload":{"eventSelection":true}})",
       CommandReply::refusal("invalid args `payload` for command `fmod_apply_migration`: "
                             "invalid type: boolean `true`, expected struct EventSelection")},
      {"fmod_apply_migration", R"({"payload":{"targetProjectPath":7.5}})",
       CommandReply::refusal("invalid args `payload` for command `fmod_apply_migration`: "
                             "invalid type: floating point `7.5`, expected a string")},
      {"fmod_create_plan", R"({"eventSelection":true})",
       CommandReply::refusal("invalid args `eventSelection` for command `fmod_create_plan`: "
                             "invalid type: boolean `true`, expected struct EventSelection")},
      {"fmod_create_plan", R"({"scope":["changes"]})",
       CommandReply::refusal("invalid args `scope` for command `fmod_create_plan`: "
                             "invalid type: sequence, expected a string")},
      {"fmod_compare_projects", R"({"targetEventPaths":["a",2]})",
       CommandReply::refusal("invalid args `targetEventPaths` for command "
                             "`fmod_compare_projects`: invalid type: integer `2`, expected a "
                             "string")},
      {"fmod_compare_projects", R"({"donorEventPaths":{"a":1}})",
       CommandReply::refusal("invalid args `donorEventPaths` for command "
                             "`fmod_compare_projects`: invalid type: map, expected a sequence")},
      {"app_set_zoom_factor", R"({"factor":"85"})",
       CommandReply::refusal("invalid args `factor` for command `app_set_zoom_factor`: "
                             "invalid type: string \"85\", expected f64")},
      {"app_set_zoom_factor", R"({"factor":null})",
       CommandReply::refusal("invalid args `factor` for command `app_set_zoom_factor`: "
                             "invalid type: null, expected f64")},
      {"app_initial_view_ready", R"({"holdBrandOverlay":"yes"})",
       CommandReply::refusal("invalid args `holdBrandOverlay` for command "
                             "`app_initial_view_ready`: invalid type: string \"yes\", expected a "
                             "boolean")},
      {"fmod_select_project_folder", R"({"title":3})",
       CommandReply::refusal("invalid args `title` for command `fmod_select_project_folder`: "
                             "invalid type: integer `3`, expected a string")},
      {"fmod_check_mod_banks", R"({"modFolder":"/m"})",
       CommandReply::refusal("invalid args `gameFolder` for command `fmod_check_mod_banks`: "
                             "command fmod_check_mod_banks missing required key gameFolder")},
      {"show_item_in_folder", R"({"fullPath":["/tmp"]})",
       CommandReply::refusal("invalid args `fullPath` for command `show_item_in_folder`: "
                             "invalid type: sequence, expected a string")},
  };
  // The replies are compared whole, so these texts are fixed down to the backquotes; a change of
  // wording in the argument reader has to be made here as well.
  for (const CallCase& c : cases) {
    EXPECT_EQ(driver.call(c.command, c.args), c.expected) << c.command << " " << c.args;
  }
  // Nothing ran: no job, no event, no window touched.
  EXPECT_FALSE(driver.state().jobRunning);
  // The table includes commands that would open a picker or change the zoom if their arguments
  // were accepted, so empty host records show that the arguments are read before the body acts.
  EXPECT_TRUE(driver.host().events().empty());
  EXPECT_TRUE(driver.host().window_calls().empty());
  EXPECT_TRUE(driver.host().picker_requests().empty());
}

// Values are copied and written back as text by recursion, so nesting is limited where the text is
// read; texts, siblings and closed levels do not add to it.
TEST_F(DispatcherTest, ArgumentsNestedPastTheLimitAreRefusedBeforeTheyAreBuilt) {
  // Builds arrays nested to the given depth, each closed again: a depth of 3 gives [[[]]].
  auto arrays = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const CommandReply deep = CommandReply::refusal("args nested deeper than 128 levels");
  const CommandReply not_busy = CommandReply::json("false");
  // The outer object counts as a level. With arrays(127) inside it the depth is 1 + 127 = 128,
  // which passes, and with arrays(128) it is 129, which is refused. Bare arrays show the same edge
  // at 128 and 129. Two siblings of 127 pass because the first has closed before the second opens,
  // and the 500 braces pass because they are inside a string.
  const std::vector<CallCase> cases = {
      {"fmod_busy", "{\"x\":" + arrays(127) + "}", not_busy},
      {"fmod_busy", "{\"x\":" + arrays(128) + "}", deep},
      {"fmod_busy", arrays(128), not_busy},
      {"fmod_busy", arrays(129), deep},
      {"fmod_busy", "{\"a\":" + arrays(127) + ",\"b\":" + arrays(127) + "}", not_busy},
      {"fmod_busy", R"({"x":")" + std::string(500, '{') + "\"}", not_busy},
      {"fmod_busy", arrays(1'000'000), deep},
      // Stopped at the first level past the limit, before the end that would make it malformed.
      {"fmod_busy", std::string(1'000'000, '['), deep},
      {"fmod_analyze_project", "{\"projectPath\":" + arrays(200) + "}", deep},
      {"fmod_apply_migration", "{\"payload\":[" + arrays(1'000'000) + "]}", deep},
  };
  for (const CallCase& c : cases) {
    // A mismatch prints the size of the arguments and not their text, which reaches two million
    // characters for arrays(1'000'000).
    EXPECT_EQ(driver.call(c.command, c.args), c.expected) << c.command << " " << c.args.size();
  }
  // A malformed text is still refused with the reader's own reason.
  const CommandReply malformed = driver.call("fmod_busy", "{\"x\":");
  EXPECT_TRUE(malformed.refused);
  // The rest of the message is left open, as it holds the parser's own account of the position and
  // the token.
  EXPECT_TRUE(malformed.text.starts_with("[json.exception.parse_error.101]")) << malformed.text;
  EXPECT_FALSE(driver.state().jobRunning);
  EXPECT_TRUE(driver.host().events().empty());
}

TEST_F(DispatcherTest, UnknownKeysAreIgnoredAndNullIsAbsentForOptionals) {
  // Unknown keys, an optional key that is null, and a payload member whose capitals differ.
  EXPECT_EQ(driver.call("fmod_select_output_folder", R"({"title":null,"extra":[1,{}]})"),
            CommandReply::json("null"));
  // All three optional keys are null, yet the call gets past the argument reader: the reply is the
  // plan body's own failure about inventories, not a refusal.
  EXPECT_EQ(driver.call("fmod_create_plan",
                        R"({"eventSelection":null,"scope":null,"targetProjectPath":null,"x":1})"),
            CommandReply::json(R"({"success":false,"error":"Inventarios do alvo e doador sao )"
                               R"(obrigatorios para criar o plano."})"));
  EXPECT_EQ(driver.call("app_initial_view_ready", R"({"holdBrandOverlay":null,"zoom":2})"),
            CommandReply::json("true"));
  std::vector<FolderPickerRequest> pickers = driver.host().picker_requests();
  // Of the calls above, the output folder one alone asks for a picker, so a second request would
  // mean that another command opened one.
  ASSERT_EQ(pickers.size(), 1u);
  // The title was sent as null and the request carries the default text, so null is treated like a
  // missing title and not passed on as an empty one.
  EXPECT_EQ(pickers[0].title, "Select the output folder");
  // No arguments at all read like an empty object.
  EXPECT_EQ(driver.call("fmod_busy", ""), CommandReply::json("false"));
}

TEST(ApplyPayloadReading, ObjectAndArrayFormsHoldTheSameValues) {
  // planID and planId differ only in capitals. The first must be skipped as an unknown key, so
  // planId ends up as p-1 and not x.
  Json object =
      Json::parse(R"({"applyMode":"Direct","planID":"x","planId":"p-1","scope":"changes",)"
                  R"("targetProjectPath":" /t ","eventSelection":{"mode":"banks"}})");
  auto from_object = read_apply_payload_value(object);
  ASSERT_TRUE(from_object) << from_object.error();
  // Values are kept as sent: the capital in Direct and the blanks around /t survive the reading,
  // so any trimming or case folding is left to the code that uses them.
  EXPECT_EQ(from_object->applyMode, "Direct");
  EXPECT_EQ(from_object->planId, "p-1");
  EXPECT_EQ(from_object->targetProjectPath, " /t ");
  // A fatal check, because the next line reads through the optional and would be undefined if it
  // were empty.
  ASSERT_TRUE(from_object->eventSelection);
  EXPECT_EQ(from_object->eventSelection->mode, "banks");
  EXPECT_FALSE(from_object->donorProjectPath);

  // Position decides the member in this form: planId is the fifth element, scope the sixth and
  // targetProjectPath the seventh. A null element leaves its member empty. Adding or reordering
  // members of the payload changes what such an array means.
  Json array = Json::parse(R"(["Direct",null,{"mode":"banks"},null,"p-1","changes"," /t "])");
  auto from_array = read_apply_payload_value(array);
  ASSERT_TRUE(from_array) << from_array.error();
  // Comparing whole structs also covers the members that have no check of their own above, such as
  // scope.
  EXPECT_EQ(*from_array, *from_object);

  // Seven nulls satisfy the length rule and must give the same value as a default payload, so null
  // and absent cannot be told apart after reading.
  auto nulls = read_apply_payload_value(Json::parse("[null,null,null,null,null,null,null]"));
  ASSERT_TRUE(nulls);
  EXPECT_EQ(*nulls, ApplyPayload{});
}

}  // namespace
}  // namespace tolvaric::testing

namespace tolvaric::testing {
namespace {

// Commands are added to a live layer and then called like the built-in ones. The three task bodies
// break the one-answer rule in different ways, and the caller must still get exactly one reply for
// each.
TEST(Registration, AddedCommandsAnswerAndABodyThatThrowsOrDropsItsChannelIsRefused) {
  CommandDriver driver;
  // The answer depends on the window label in the call. A reply of true shows that the driver's
  // calls arrive as coming from the window named main.
  driver.layer().register_command(
      {"get_brand_overlay_active", CommandRuns::Inline,
       [](const CommandCall& call, ReplyChannel reply) {
         reply(CommandReply::json(call.window_label == "main" ? "true" : "false"));
       }});
  driver.layer().register_command(
      {"explodes", CommandRuns::Task,
       [](const CommandCall&, ReplyChannel) -> void { throw std::runtime_error("body fault"); }});
  // The channel parameter is destroyed unused when the body returns. That has to produce a
  // refusal, or the caller would wait for a reply that never comes.
  driver.layer().register_command(
      {"forgets", CommandRuns::Task, [](const CommandCall&, ReplyChannel) {}});
  // The first answer counts and the second is dropped without an error, so the call below gets 1.
  driver.layer().register_command(
      {"twice", CommandRuns::Task, [](const CommandCall&, ReplyChannel reply) {
         reply(CommandReply::json("1"));
         reply(CommandReply::json("2"));
       }});
  EXPECT_EQ(driver.call("get_brand_overlay_active"), CommandReply::json("true"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(driver.call("explodes"), CommandReply::refusal("body fault"));
  // The capture is read as soon as the reply is back, so the fault line must be written before the
  // refusal is sent. Ending the capture here also keeps the output of later calls out of the exact
  // match below.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // The refusal stays what it was, and the fault leaves its line with the command's name.
  EXPECT_THAT(logged,
              ::testing::MatchesRegex(
                  "[0-9-]+T[0-9:.]+Z \\[tolvaric\\] internal fault in explodes: body fault\n"));
  // Unlike a thrown exception, a dropped channel carries no text of its own, so the layer supplies
  // a fixed one.
  EXPECT_EQ(driver.call("forgets"), CommandReply::refusal("Command ended without an answer"));
  EXPECT_EQ(driver.call("twice"), CommandReply::json("1"));
}

}  // namespace
}  // namespace tolvaric::testing

namespace tolvaric::testing {
namespace {

TEST(InternalFaultLine, KeepsOneLineAndCutsLongTexts) {
  // The line feed and the carriage return each turn into one space, so a fault whose text spans
  // several lines still takes a single line in the log. The check looks at the end of the line
  // because the start is a time stamp.
  const std::string line = internal_fault_line("fmod_create_plan", "first\nsecond\rthird");
  EXPECT_THAT(line, ::testing::EndsWith(
                        " [tolvaric] internal fault in fmod_create_plan: first second third"));
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const std::string long_line = internal_fault_line("x", std::string(100000, 'a'));
  // A text of 100000 characters must end up in a line of fewer than 1000, prefix included, so one
  // fault cannot flood the log.
  EXPECT_LT(long_line.size(), 1000u);
  // A null exception pointer and a thrown int have no message to read. Both give the same fixed
  // text, so the caller needs no check of its own before asking for a description.
  EXPECT_EQ(fault_description(nullptr), "unknown error");
  EXPECT_EQ(fault_description(std::make_exception_ptr(42)), "unknown error");
  EXPECT_EQ(fault_description(std::make_exception_ptr(std::runtime_error("broken"))), "broken");
}

}  // namespace
}  // namespace tolvaric::testing
