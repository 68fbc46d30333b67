// The session subcommand: requests in, reply, refusal and event lines out, on a generated pair.

#include "engine_cli/session.h"
#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tolvaric::engine_cli {
namespace {

namespace fs = std::filesystem;

std::vector<Json> session_lines(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  EXPECT_EQ(run_session(in, out), 0);
  std::vector<Json> lines;
  std::istringstream text(out.str());
  std::string line;
  while (std::getline(text, line)) {
    Json value = Json::parse(line, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << line;
    lines.push_back(value);
  }
  return lines;
}

TEST(Session, QuickCommandsRefusalsAndBadLinesOneLineEach) {
  std::vector<Json> lines = session_lines(
      "{\"command\":\"fmod_busy\"}\n"
      "\n"
      "{\"command\":\"nope\",\"args\":{}}\n"
      "not json\n"
      "{\"command\":\"app_set_zoom_factor\",\"args\":{\"factor\":\"85\"}}\n"
      "{\"command\":\"app_focus_window\"}\n");
  ASSERT_EQ(lines.size(), 5u);
  // Inline answers come at once; task answers may overtake one another, so they are compared as
  // a set.
  EXPECT_EQ(lines[0], Json::parse(R"({"reply":false})"));
  EXPECT_EQ(lines[1], Json::parse(R"({"refused":"Command nope not found"})"));
  EXPECT_TRUE(lines[2].contains("refused"));
  std::vector<Json> rest(lines.begin() + 3, lines.end());
  const Json zoom = {{"refused",
                      "invalid args `factor` for command `app_set_zoom_factor`: invalid type: "
                      "string \"85\", expected f64"}};
  const Json focus = {{"refused", "window main not found"}};
  EXPECT_TRUE((rest == std::vector<Json>{zoom, focus}) || (rest == std::vector<Json>{focus, zoom}))
      << Json(rest).dump();
}

TEST(Session, AnAnalysisWritesItsEventsBeforeItsReply) {
  testing::TempDir dir;
  auto pair = fixturegen::make_scenario_pair(dir / "pair", 7);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  Json request = {{"command", "fmod_analyze_project"},
                  {"args", {{"projectPath", pair->target.root.string()}, {"label", "target"}}}};
  std::vector<Json> lines = session_lines(request.dump() + "\n");
  ASSERT_GE(lines.size(), 2u);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_EQ(lines[i]["event"], "fmod-migration:progress") << lines[i].dump();
    EXPECT_EQ(lines[i]["payload"]["label"], "target");
    EXPECT_EQ(lines[i]["payload"]["projectPath"], pair->target.root.string());
  }
  const Json& reply = lines.back()["reply"];
  EXPECT_EQ(reply["success"], true);
  EXPECT_EQ(reply["inventory"]["projectPath"], pair->target.root.string());
}

}  // namespace
}  // namespace tolvaric::engine_cli
