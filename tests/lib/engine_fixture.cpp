/*
 * Prepares folders for the engine tests and converts between paths, argument texts and parsed
 * replies. A scenario test starts in SetUp, which generates the two projects and an output folder.
 * Their paths go through analyze_args or apply_args into the text of a command call, and
 * envelope_of checks and parses what comes back.
 */
#include "lib/engine_fixture.h"

namespace tolvaric::testing {

namespace fs = std::filesystem;

// The variables take their values from root_, so that member has to be declared before them.
StandInStudio::StandInStudio(const std::string& version)
    : program_files_("ProgramFiles", (root_ / "pf").string()),
      program_files_x86_("ProgramFiles(x86)", std::nullopt),
      tmpdir_("TMPDIR", (root_ / "tmp").string()) {
  fs::path exe =
      root_ / "pf" / "FMOD SoundSystem" / ("FMOD Studio " + version) / "fmodstudiocl.exe";
  fs::create_directories(exe.parent_path());
  fs::create_directories(root_ / "tmp");
  fs::create_symlink(fs::path(TOLVARIC_SOURCE_DIR) / "tools" / "fmodstudiocl" / "fmodstudiocl.js",
                     exe);
}

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

Json envelope_of(const CommandReply& reply) {
  EXPECT_FALSE(reply.refused) << reply.text;
  // With exceptions turned off, bad JSON gives a discarded value, which fails the object check as
  // a normal test failure.
  Json value = Json::parse(reply.text, nullptr, false);
  EXPECT_TRUE(value.is_object()) << reply.text.substr(0, 300);
  if (!value.is_object()) return Json::object();
  // An envelope holds success and one more member, either error or the payload.
  EXPECT_EQ(value.size(), 2u);
  return value;
}

std::string analyze_args(const fs::path& project, const std::string& label) {
  return Json{{"projectPath", project.string()}, {"label", label}}.dump();
}

std::string apply_args(const fs::path& target, const fs::path& donor, const fs::path& output,
                       const std::string& mode, const std::optional<std::string>& plan_id,
                       const std::string& scope) {
  Json payload = {{"applyMode", mode},
                  {"donorProjectPath", donor.string()},
                  {"outputRootPath", output.string()},
                  {"scope", scope},
                  {"targetProjectPath", target.string()}};
  // The key is sent even without an id, as null.
  payload["planId"] = plan_id ? Json(*plan_id) : Json(nullptr);
  return Json{{"payload", payload}}.dump();
}

void ScenarioPairTest::SetUp() {
  auto pair = fixturegen::make_scenario_pair(dir_ / "pair", 7);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  target_ = pair->target.root;
  donor_ = pair->donor.root;
  output_ = dir_ / "out";
  fs::create_directories(output_);
}

}  // namespace tolvaric::testing
