#pragma once
// What the engine-command tests share: a generated scenario pair, the stand-in FMOD Studio
// installation, and readers for replies and progress events.

#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "lib/fake_host.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::testing {

// <root>/FMOD SoundSystem/FMOD Studio <version>/fmodstudiocl.exe linked to the stand-in tool, with
// ProgramFiles naming the root and TMPDIR a private folder, for the life of the object.
class StandInStudio {
 public:
  explicit StandInStudio(const std::string& version = "2.02.15");

 private:
  TempDir root_;
  ScopedEnv program_files_;
  ScopedEnv program_files_x86_;
  ScopedEnv tmpdir_;
};

// The keys of a JSON object in their order.
std::vector<std::string> keys_of(const Json& object);

// Parses a reply that must be a JSON envelope; fails the test otherwise.
Json envelope_of(const CommandReply& reply);

// `{"projectPath":..., "label":...}` and friends.
std::string analyze_args(const std::filesystem::path& project, const std::string& label);
std::string apply_args(const std::filesystem::path& target, const std::filesystem::path& donor,
                       const std::filesystem::path& output, const std::string& mode,
                       const std::optional<std::string>& plan_id,
                       const std::string& scope = "changes");

// A scenario pair under a fresh folder, plus an output folder.
class ScenarioPairTest : public ::testing::Test {
 protected:
  void SetUp() override;
  TempDir dir_;
  std::filesystem::path target_;
  std::filesystem::path donor_;
  std::filesystem::path output_;
};

}  // namespace tolvaric::testing
