// The session subcommand: requests in, reply, refusal and event lines out, on a generated pair.

#include "engine_cli/session.h"
#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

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

// Lines that are not requests, or whose id or nesting is refused; each is answered by one line, in
// order (only quick commands), and the lines after a refused one are still read.
TEST(Session, HostileLinesAreRefusedWithTheirReasonAndTheSessionGoesOn) {
  struct LineCase {
    std::string line;
    std::string expected;  // the whole output line; "prefix:" + text for a refusal's opening
  };
  const std::string deep = R"({"refused":"args nested deeper than 128 levels"})";
  const std::vector<LineCase> cases = {
      // The args object is the first level: 127 arrays inside it are the most it may hold.
      {R"({"id":"edge","command":"fmod_busy","args":{"x":)" + nested_arrays(127) + "}}",
       R"({"id":"edge","reply":false})"},
      {R"({"id":"past","command":"fmod_busy","args":{"x":)" + nested_arrays(128) + "}}", deep},
      {R"({"command":"fmod_busy","args":)" + nested_arrays(1'000'000) + "}", deep},
      // Refused while it is read: the missing end is never reached.
      {R"({"command":"fmod_busy","args":)" + repeated("{\"a\":[", 500'000), deep},
      // Brackets inside texts are not nesting.
      {R"({"command":"fmod_busy","args":{"x":")" + std::string(1000, '[') + "\"}}",
       "{\"reply\":false}"},
      {R"({"command":"fmod_busy","args":{"x":"\ud800"}})", "prefix:a request is not valid JSON: "},
      {R"({"command":"fmod_busy","args":{"x":"\udc00\ud800"}})",
       "prefix:a request is not valid JSON: "},
      {"not json", "prefix:a request is not valid JSON: "},
      {R"({"command":"fmod_busy"} trailing)", "prefix:a request is not valid JSON: "},
      {"[1]", R"({"refused":"a request is one JSON object with a text \"command\""})"},
      {"{\"id\":5}",
       R"({"id":5,"refused":"a request is one JSON object with a text \"command\""})"},
      {R"({"id":true,"command":"fmod_busy"})",
       R"({"refused":"a request's \"id\" is a number or a text"})"},
      {R"({"id":null,"command":"fmod_busy"})",
       R"({"refused":"a request's \"id\" is a number or a text"})"},
      {R"({"id":[1],"command":"fmod_busy"})",
       R"({"refused":"a request's \"id\" is a number or a text"})"},
      {R"({"id":-2.5,"command":"nope"})", R"({"id":-2.5,"refused":"Command nope not found"})"},
      // Without an id a reply is exactly what it always was.
      {R"({"command":"fmod_busy"})", "{\"reply\":false}"},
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
  testing::write_file(dir / "in", R"({"id":1,"command":"fmod_busy","args":)" +
                                      nested_arrays(1'000'000) +
                                      "}\n{\"id\":2,\"command\":\"fmod_busy\"}\n");
  const std::string command = "'" + program.string() + "' session <'" + (dir / "in").string() +
                              "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() +
                              "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WEXITSTATUS(raw), 0) << testing::read_file(dir / "err");
  EXPECT_EQ(testing::read_file(dir / "out"),
            "{\"refused\":\"args nested deeper than 128 levels\"}\n{\"id\":2,\"reply\":false}\n");
}

// The session's output as it is written, for a test that writes its input while the session runs.
class WatchedOutput : public std::streambuf {
 public:
  // Waits until the output holds `text`; false after the timeout.
  bool wait_for(std::string_view text) {
    std::unique_lock guard(lock_);
    return grew_.wait_for(guard, std::chrono::seconds(60),
                          [&] { return text_.find(text) != std::string::npos; });
  }
  std::string text() {
    std::lock_guard guard(lock_);
    return text_;
  }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) {
      const char byte = static_cast<char>(c);
      xsputn(&byte, 1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    {
      std::lock_guard guard(lock_);
      text_.append(data, static_cast<std::size_t>(size));
    }
    grew_.notify_all();
    return size;
  }

 private:
  std::mutex lock_;
  std::condition_variable grew_;
  std::string text_;
};

// An analysis, a storm of cancels and busy questions sent once its job reports progress, then a
// second analysis: replies come in the order calls end, so each line carries the id of the request
// it answers, and every progress event the id of the analysis whose job sent it.
TEST(Session, RequestIdsTellInterleavedRepliesAndEventsApart) {
  testing::TempDir dir;
  auto pair = fixturegen::make_scenario_pair(dir / "pair", 7);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  __gnu_cxx::stdio_filebuf<char> input_buffer(pipe_ends[0], std::ios::in);
  std::istream in(&input_buffer);
  WatchedOutput output;
  std::ostream out(&output);
  std::thread session([&] { EXPECT_EQ(run_session(in, out), 0); });

  std::map<std::string, std::string> expected_kind;  // id text -> what answers it
  auto send = [&](const Json& id, const std::string& command, const Json& args,
                  const std::string& kind) {
    const std::string line = Json{{"id", id}, {"command", command}, {"args", args}}.dump() + "\n";
    ASSERT_EQ(::write(pipe_ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    expected_kind[id.dump()] = kind;
  };
  send("t", "fmod_analyze_project",
       {{"projectPath", pair->target.root.string()}, {"label", "target"}}, "analysis");
  const bool started = output.wait_for(R"({"id":"t","event")");
  for (int i = 0; i < 150; ++i) {
    send(i, "fmod_cancel", Json::object(), "bool");
    send("busy-" + std::to_string(i), "fmod_busy", Json::object(), "bool");
  }
  send("d", "fmod_analyze_project",
       {{"projectPath", pair->donor.root.string()}, {"label", "donor"}}, "analysis");
  send(1000, "nope", Json::object(), "refusal");
  ::close(pipe_ends[1]);
  session.join();
  ASSERT_TRUE(started) << output.text();

  const std::map<std::string, std::string> label_of = {{"\"t\"", "target"}, {"\"d\"", "donor"}};
  std::map<std::string, int> answers;
  std::set<std::string> answered;
  int donor_events = 0;
  bool cancel_landed = false;
  for (const std::string& text : text_lines(output.text())) {
    const Json line = Json::parse(text);
    ASSERT_TRUE(line.contains("id")) << text;
    const std::string id = line["id"].dump();
    ASSERT_TRUE(expected_kind.contains(id)) << text;
    if (line.contains("event")) {
      EXPECT_EQ(line["event"], "fmod-migration:progress");
      ASSERT_TRUE(label_of.contains(id)) << text;
      EXPECT_EQ(line["payload"]["label"], label_of.at(id)) << text;
      EXPECT_FALSE(answered.contains(id)) << "event after its reply: " << text;
      if (id == "\"d\"") ++donor_events;
      continue;
    }
    ++answers[id];
    answered.insert(id);
    const std::string& kind = expected_kind.at(id);
    if (kind == "refusal") {
      EXPECT_EQ(line["refused"], "Command nope not found");
    } else if (kind == "bool") {
      ASSERT_TRUE(line["reply"].is_boolean()) << text;
      if (line["reply"] == true && !id.starts_with("\"busy")) cancel_landed = true;
    } else {
      const Json& reply = line["reply"];
      ASSERT_TRUE(reply.is_object()) << text;
      // Only a cancel that reached the first analysis's job may make it fail; the second runs
      // after the storm.
      if (reply["success"] == false) {
        EXPECT_EQ(id, "\"t\"") << text;
        EXPECT_TRUE(cancel_landed) << text;
      } else {
        EXPECT_EQ(reply["inventory"]["label"], label_of.at(id)) << text;
      }
    }
  }
  for (const auto& [id, kind] : expected_kind)
    EXPECT_EQ(answers[id], 1) << id;
  // The storm ended before the second analysis was sent: nothing cancels it.
  EXPECT_GT(donor_events, 0);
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
