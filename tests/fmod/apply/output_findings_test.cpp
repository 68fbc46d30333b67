// What the validation of an apply finds beyond the files it rewrote: a broken metadata file the
// new project brought, references of the written files to objects the output lacks, sound files
// named by written AudioFile records that did not come along; the records of an old project whose
// master asset folder has another id than the new project's; and the new project's own AudioFile
// records, which a migration of the user's changes leaves as the game made them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "apply_fixture.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/apply/execute_apply.h"
#include "fmod/apply/output_folders.h"
#include "fmod/plan/master_asset_folder.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The master asset folder id that a project's Workspace.xml names.
std::string workspace_master_asset_folder(const fs::path& project) {
  const std::string workspace = read_file(project / "Metadata/Workspace.xml");
  std::smatch match;
  const std::regex pattern(
      R"re(<relationship name="masterAssetFolder">\s*<destination>([^<]+)</destination>)re");
  EXPECT_TRUE(std::regex_search(workspace, match, pattern));
  return match.size() > 1 ? match[1].str() : std::string();
}

class OutputFindings : public SmallPairTest {
 protected:
  // A copy apply of the pair through the whole road: analyses, plan and apply.
  std::expected<ApplyResult, std::string> whole_copy_apply(const std::string& scope) {
    ApplyRequest request;
    request.applyMode = ApplyMode::Copy;
    request.targetProjectPath = pair_.target.string();
    request.donorProjectPath = pair_.donor.string();
    request.outputRootPath = (dir_ / "out").string();
    request.scope = scope;
    return apply_migration(request, nullptr, log_.callback(), job_);
  }

  ApplyContext copy_context(std::shared_ptr<MigrationPlan> plan) {
    ApplyContext c;
    c.reporter = make_apply_progress_reporter(log_.callback(), false);
    c.targetRoot = pair_.target;
    c.donorRoot = pair_.donor;
    c.cancel = &job_;
    c.plan = std::move(plan);
    c.targetInventory = pair_.target_inventory;
    c.donorInventory = pair_.donor_inventory;
    c.progress = log_.callback();
    c.stamp = "2025-03-07T14-05-09-123Z";
    c.applyMode = ApplyMode::Copy;
    fs::create_directories(dir_ / "out");
    c.appliedRoot = dir_ / "out" / (std::string(MIGRATION_OUTPUT_PREFIX) + c.stamp);
    return c;
  }
};

TEST_F(OutputFindings, ABrokenEventFileOfTheNewProjectIsListedThoughNoOperationWroteIt) {
  // The game's own new event file cut in half: the analysis passes over it, the copy carries it.
  const std::string theme = event_file(pair_.new_id);
  const std::string bytes = read_file(pair_.target / theme);
  write_file(pair_.target / theme, bytes.substr(0, bytes.size() / 2));

  const auto result = whole_copy_apply("aggressive");
  ASSERT_TRUE(result.has_value()) << result.error();
  for (const PlanOperation& operation : result->operationSamples)
    ASSERT_NE(operation.destinationRelativePath, theme);
  EXPECT_THAT(result->validation.malformedMetadataFiles, ElementsAre(theme));
}

TEST_F(OutputFindings, ReferencesOfWrittenFilesToObjectsTheOutputLacksAreListed) {
  // A group of the user's that the target lacks, pointing at a bus nobody has; and the user's
  // version of a group the target has, whose target version already pointed at a lost effect.
  const std::string fresh = "Metadata/Group/{fresh-group}.xml";
  const std::string known = "Metadata/Group/{known-group}.xml";
  const auto group = [](const std::string& id, const std::vector<std::string>& effects,
                        const std::string& output) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<objects>\n\t<object "
        "class=\"MixerGroup\" id=\"" +
        id + "\">\n";
    for (const std::string& effect : effects) {
      text += "\t\t<relationship name=\"effectChain\">\n\t\t\t<destination>" + effect +
              "</destination>\n\t\t</relationship>\n";
    }
    text += "\t\t<relationship name=\"output\">\n\t\t\t<destination>" + output +
            "</destination>\n\t\t</relationship>\n\t</object>\n</objects>\n";
    return text;
  };
  write_file(pair_.donor / fresh, group("{fresh-group}", {}, "{no-such-bus}"));
  write_file(pair_.target / known, group("{known-group}", {"{lost-before}"}, pair_.user_bus_id));
  write_file(pair_.donor / known,
             group("{known-group}", {"{lost-before}", "{lost-now}"}, pair_.user_bus_id));
  // The user's bus comes along, so the reference to it resolves.
  const std::string bus = "Metadata/Group/" + pair_.user_bus_id + ".xml";
  auto plan = plan_of(pair_, {planned(pair_, OperationKind::UserObject, fresh, fresh),
                              planned(pair_, OperationKind::UserObject, known, known),
                              planned(pair_, OperationKind::UserObject, bus, bus)});
  const auto result = execute_apply(copy_context(plan));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(result->validation.danglingReferences,
              ElementsAre(DanglingReference{fresh, "output", "{no-such-bus}"},
                          DanglingReference{known, "effectChain", "{lost-now}"}));
}

TEST_F(OutputFindings, AnAudioFileWhoseSoundIsALinkInTheOldProjectShowsItsSoundMissing) {
  // The user's new sound is a link to a file outside the old project: it is never read, so the
  // output's record of it names a sound the output does not have.
  const std::string sound = "Assets/sfx/shot_mod.wav";
  write_file(dir_ / "elsewhere.wav", read_file(pair_.donor / sound));
  fs::remove(pair_.donor / sound);
  fs::create_symlink(dir_ / "elsewhere.wav", pair_.donor / sound);

  const auto result = whole_copy_apply("aggressive");
  ASSERT_TRUE(result.has_value()) << result.error();
  const fs::path output = result->appliedProjectPath;
  ASSERT_TRUE(fs::exists(output / audio_file_file(pair_.mod_audio_id)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(output / sound)));
  EXPECT_THAT(result->validation.missingAssetFiles, ElementsAre(sound));
  EXPECT_THAT(result->validation.danglingReferences, IsEmpty());
}

TEST_F(OutputFindings, RecordsOfTheOldProjectPointAtTheNewProjectsMasterAssetFolder) {
  // The new project rebuilt with another master asset folder id.
  const std::string old_id = workspace_master_asset_folder(pair_.target);
  const std::string new_id = "{0a0a0a0a-1111-2222-3333-444444444444}";
  ASSERT_EQ(old_id.size(), new_id.size());
  for (const auto& entry : fs::recursive_directory_iterator(pair_.target / "Metadata")) {
    if (!entry.is_regular_file()) continue;
    const std::string text = read_file(entry.path());
    if (text.find(old_id) != std::string::npos) {
      write_file(entry.path(), replace_all(text, old_id, new_id));
    }
  }
  fs::rename(pair_.target / "Metadata/Asset" / (old_id + ".xml"),
             pair_.target / "Metadata/Asset" / (new_id + ".xml"));
  const std::string record = audio_file_file(pair_.mod_audio_id);
  const std::string donor_record = read_file(pair_.donor / record);
  ASSERT_NE(donor_record.find(old_id), std::string::npos);

  const auto result = whole_copy_apply("aggressive");
  ASSERT_TRUE(result.has_value()) << result.error();
  const fs::path output = result->appliedProjectPath;
  // The only change to the record is the folder it points at.
  EXPECT_EQ(read_file(output / record), replace_all(donor_record, old_id, new_id));
  EXPECT_THAT(result->validation.danglingReferences, IsEmpty());
  EXPECT_THAT(result->validation.missingAssetFiles, IsEmpty());
}

// Every file of the tree to one time.
void date_tree(const fs::path& root, fs::file_time_type time) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) fs::last_write_time(entry.path(), time);
  }
}

TEST_F(OutputFindings, OnlyYourChangesKeepTheGamesMoveOfASoundYouNeverTouched) {
  // The game moved the sound of "Shot" to another folder under the same AudioFile id; a day
  // after the base version the user edited "Shot" and added a sound of their own to it.
  const auto& shot = pair_.donor_inventory->events.at("Sfx/Shot");
  std::string moved_id;
  for (const DirectAudioAsset& asset : shot.directAudioAssets) {
    if (asset.audioId != pair_.mod_audio_id) moved_id = asset.audioId;
  }
  ASSERT_FALSE(moved_id.empty());
  const std::string record = audio_file_file(moved_id);
  const std::string target_record = read_file(pair_.target / record);
  ASSERT_NE(target_record.find("sfx/shot.wav"), std::string::npos);
  write_file(pair_.target / record, replace_all(target_record, "sfx/shot.wav", "sfx/new/shot.wav"));
  fs::create_directories(pair_.target / "Assets/sfx/new");
  fs::rename(pair_.target / "Assets/sfx/shot.wav", pair_.target / "Assets/sfx/new/shot.wav");
  const std::string game_record = read_file(pair_.target / record);

  // Enough files of the base version for its date to be told.
  for (int i = 0; i < 600; ++i)
    write_file(pair_.donor / ("Assets/base/b" + std::to_string(i) + ".wav"), "b");
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  date_tree(pair_.donor, base);
  for (const std::string& edited : {event_file(pair_.shot_id), audio_file_file(pair_.mod_audio_id),
                                    std::string("Assets/sfx/shot_mod.wav")}) {
    fs::last_write_time(pair_.donor / edited, base + std::chrono::hours(24));
  }

  const auto result = whole_copy_apply("changes");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->planSummary.onlyChanges);
  const fs::path output = result->appliedProjectPath;
  // The edit came, with the user's new sound and its record.
  EXPECT_NE(read_file(output / event_file(pair_.shot_id)).find(pair_.mod_audio_id),
            std::string::npos);
  EXPECT_EQ(read_file(output / audio_file_file(pair_.mod_audio_id)),
            read_file(pair_.donor / audio_file_file(pair_.mod_audio_id)));
  EXPECT_TRUE(fs::is_regular_file(output / "Assets/sfx/shot_mod.wav"));
  // The game's record and sound stay where the game put them, and the old folder stays empty.
  EXPECT_EQ(read_file(output / record), game_record);
  EXPECT_FALSE(fs::exists(output / "Assets/sfx/shot.wav"));
  EXPECT_TRUE(fs::is_regular_file(output / "Assets/sfx/new/shot.wav"));
  EXPECT_THAT(result->validation.danglingReferences, IsEmpty());
  EXPECT_THAT(result->validation.missingAssetFiles, IsEmpty());

  // Everything that differs still brings the old project's record and sound.
  const auto everything = whole_copy_apply("aggressive");
  ASSERT_TRUE(everything.has_value()) << everything.error();
  EXPECT_EQ(read_file(fs::path(everything->appliedProjectPath) / record),
            read_file(pair_.donor / record));
}

TEST(MasterAssetFolder, OnlyTheMasterAssetFolderRelationshipIsRetargeted) {
  const MasterAssetFolderMove move{"{old}", "{new}"};
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  };
  const std::string rel = "<relationship name=\"masterAssetFolder\">\n\t<destination>";
  const Case cases[] = {
      {"pointed at", "a" + rel + "{old}</destination>\n</relationship>z",
       "a" + rel + "{new}</destination>\n</relationship>z"},
      {"another folder", "a" + rel + "{other}</destination>\n</relationship>", std::nullopt},
      {"the id under another relationship",
       "<relationship name=\"folder\">\n\t<destination>{old}</destination>\n</relationship>",
       std::nullopt},
      {"no relationship", "{old}", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retarget_master_asset_folder(c.text, move), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tolvaric::fmod
