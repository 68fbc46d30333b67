// The session subcommand: requests in, reply, refusal and event lines out, on a generated pair.

#include "engine_cli/session.h"
#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tolvaric::engine_cli {
namespace {

namespace fs = std::filesystem;

std::string session_output(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  EXPECT_EQ(run_session(in, out), 0);
  return out.str();
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// Arrays nested `depth` deep, innermost empty.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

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

// Lines that are not requests or nest past the args' limit; each is answered by one line, in order
// (only quick commands), and the lines after a refused one are still read.
TEST(Session, HostileLinesAreRefusedWithTheirReasonAndTheSessionGoesOn) {
  struct LineCase {
    std::string line;
    std::string expected;  // the whole output line; "prefix:" + text for a refusal's opening
  };
  const std::string deep = "{\"refused\":\"args nested deeper than 128 levels\"}";
  const std::vector<LineCase> cases = {
      // The args object is the first level: 127 arrays inside it are the most it may hold.
      {"{\"command\":\"fmod_busy\",\"args\":{\"x\":" + nested_arrays(127) + "}}",
       "{\"reply\":false}"},
      {"{\"command\":\"fmod_busy\",\"args\":{\"x\":" + nested_arrays(128) + "}}", deep},
      {"{\"command\":\"fmod_busy\",\"args\":" + nested_arrays(1'000'000) + "}", deep},
      // Refused while it is read: the missing end is never reached.
      {"{\"command\":\"fmod_busy\",\"args\":" + repeated("{\"a\":[", 500'000), deep},
      // Brackets inside texts are not nesting.
      {"{\"command\":\"fmod_busy\",\"args\":{\"x\":\"" + std::string(1000, '[') + "\"}}",
       "{\"reply\":false}"},
      // A lone surrogate is not valid JSON, nor is anything after the object.
      {"{\"command\":\"fmod_busy\",\"args\":{\"x\":\"\\ud800\"}}",
       "prefix:a request is not valid JSON: "},
      {"{\"command\":\"fmod_busy\",\"args\":{\"x\":\"\\udc00\\ud800\"}}",
       "prefix:a request is not valid JSON: "},
      {"not json", "prefix:a request is not valid JSON: "},
      {"{\"command\":\"fmod_busy\"} trailing", "prefix:a request is not valid JSON: "},
      {"[1]", "{\"refused\":\"a request is one JSON object with a text \\\"command\\\"\"}"},
      {"{\"command\":\"fmod_busy\"}", "{\"reply\":false}"},
  };
  std::string input;
  for (const LineCase& c : cases)
    input += c.line + "\n";
  const std::vector<std::string> lines = text_lines(session_output(input));
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string& expected = cases[i].expected;
    const std::string shown = cases[i].line.substr(0, 80);
    if (expected.starts_with("prefix:")) {
      const Json line = Json::parse(lines[i]);
      ASSERT_TRUE(line.contains("refused")) << shown << " -> " << lines[i];
      EXPECT_TRUE(line["refused"].get<std::string>().starts_with(expected.substr(7)))
          << shown << " -> " << lines[i];
      EXPECT_FALSE(line.contains("id")) << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected) << shown;
    }
  }
}

// The program itself survives a million levels of nesting and answers the next request.
TEST(SessionProgram, RefusesAMillionLevelsAndGoesOn) {
  testing::TempDir dir;
  const fs::path program = fs::path(TOLVARIC_BINARY_DIR) / "tools" / "tolvaric-engine";
  ASSERT_TRUE(fs::exists(program)) << program;
  testing::write_file(dir / "in",
                      "{\"command\":\"fmod_busy\",\"args\":" + nested_arrays(1'000'000) +
                          "}\n{\"command\":\"fmod_busy\"}\n");
  const std::string command = "'" + program.string() + "' session <'" + (dir / "in").string() +
                              "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() +
                              "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WEXITSTATUS(raw), 0) << testing::read_file(dir / "err");
  EXPECT_EQ(testing::read_file(dir / "out"),
            "{\"refused\":\"args nested deeper than 128 levels\"}\n{\"reply\":false}\n");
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
