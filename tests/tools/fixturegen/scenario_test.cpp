// Scenario pairs: checks the written folders themselves against what the generator says it made.

#include "fixturegen/scenario.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "common/test_support.h"
#include "fixturegen/project_writer.h"
#include "tools/fixturegen/fixture_reading.h"

namespace tolvaric::fixturegen {
namespace {

namespace fs = std::filesystem;
using testing::list_tree;
using testing::mtime_ms;
using testing::read_file;

// Shared by the fixture and the test that rebuilds the base version. Both must use the same seed,
// or the ids and file names of the two would not match.
constexpr std::uint64_t kSeed = 2024;

// The pair is built once for the whole suite and shared through static members. The tests must
// treat it and its folders as read-only, because a change made in one would be seen by those that
// run later. Tests that need other folders create their own TempDir.
class Scenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testing::TempDir>();
    auto made = make_scenario_pair(dir_->path() / "pair", kSeed);
    ASSERT_TRUE(made) << made.error();
    pair_ = std::make_unique<ScenarioPair>(std::move(*made));
  }
  static void TearDownTestSuite() {
    // The pair is released before the folder it describes. Resetting both here ends their life
    // with the suite instead of at program exit.
    pair_.reset();
    dir_.reset();
  }
  static std::unique_ptr<testing::TempDir> dir_;
  static std::unique_ptr<ScenarioPair> pair_;
};
std::unique_ptr<testing::TempDir> Scenario::dir_;
std::unique_ptr<ScenarioPair> Scenario::pair_;

// Selects the files whose times form the baseline sample. The baseline test compares the number of
// matches with baseline_sample_size, so these prefixes have to agree with what the generator
// counts.
bool is_sample(const std::string& rel) {
  return rel.starts_with("Metadata/Event/") || rel.starts_with("Metadata/AudioFile/") ||
         rel.starts_with("Assets/");
}

TEST_F(Scenario, EventPathsOnDiskAreTheIntendedOnes) {
  // The same checks run on both projects; p->root in the message tells which one failed.
  for (const ProjectIntent* p : {&pair_->target, &pair_->donor}) {
    std::vector<std::string> on_disk;
    for (const auto& [id, path] : testing::event_paths_on_disk(p->root)) {
      on_disk.push_back(path);
      // at() throws for a path that the intent does not list, which fails the test. A matching
      // path must also carry the intended id.
      EXPECT_EQ(p->event_id_by_path.at(path), id) << path;
    }
    // event_paths is compared in sorted order, while the paths were collected in the order of the
    // lookup. A vector keeps duplicates, so two events with one path would show up here.
    std::sort(on_disk.begin(), on_disk.end());
    EXPECT_EQ(on_disk, p->event_paths) << p->root;
    EXPECT_EQ(p->event_files, on_disk.size());
  }
  // Common and side-specific paths joined must give the side's full list. Because duplicates are
  // kept, a path that stands in both lists fails, as does one that stands in neither.
  std::vector<std::string> target = pair_->common_event_paths;
  target.insert(target.end(), pair_->target_only_event_paths.begin(),
                pair_->target_only_event_paths.end());
  std::sort(target.begin(), target.end());
  EXPECT_EQ(target, pair_->target.event_paths);
  std::vector<std::string> donor = pair_->common_event_paths;
  donor.insert(donor.end(), pair_->donor_only_event_paths.begin(),
               pair_->donor_only_event_paths.end());
  std::sort(donor.begin(), donor.end());
  EXPECT_EQ(donor, pair_->donor.event_paths);
  // Laser appears in both side-specific lists under different folders: it is one event that was
  // moved, as the next test shows by its id.
  EXPECT_EQ(
      pair_->target_only_event_paths,
      (std::vector<std::string>{"DLC/New Thing", "Weapons/Energy/Laser", "Weapons/Guns/Railgun"}));
  EXPECT_EQ(pair_->donor_only_event_paths,
            (std::vector<std::string>{"Ambience/Forest/Birds", "Mods/My Explosion",
                                      "Weapons/Guns/Laser", "Weapons/Old/Musket"}));
}

TEST_F(Scenario, SamePathUnderAnotherGuidAndMovedEventKeepTheirIdentities) {
  const auto& t = pair_->target.event_id_by_path;
  const auto& d = pair_->donor.event_id_by_path;
  // Three relations are told apart here: Click and Hover have one path but two ids, Back has the
  // same path and id on both sides, and Laser has one id under two paths.
  EXPECT_NE(t.at("UI/Click"), d.at("UI/Click"));
  EXPECT_NE(t.at("UI/Hover"), d.at("UI/Hover"));
  EXPECT_EQ(t.at("UI/Back"), d.at("UI/Back"));
  EXPECT_EQ(t.at("Weapons/Energy/Laser"), d.at("Weapons/Guns/Laser"));
}

TEST_F(Scenario, FileTimesAreTheBaseTheUsersEditsAndTheCheckout) {
  const std::set<std::string> user(pair_->user_files.begin(), pair_->user_files.end());
  const auto donor_files = list_tree(pair_->donor.root);
  // Equal sizes together with the at() lookup below mean that files and recorded times match one
  // to one, with no recorded time left over for a file that is not there.
  ASSERT_EQ(donor_files.size(), pair_->donor.file_times_ms.size());
  for (const auto& rel : donor_files) {
    const std::int64_t t = mtime_ms(pair_->donor.root / rel);
    EXPECT_EQ(t, pair_->donor.file_times_ms.at(rel)) << rel;
    // The user's times lie from user_time_ms up to, but not including, target_time_ms. All other
    // donor files keep exactly the base time, so the three periods cannot overlap.
    if (user.contains(rel)) {
      EXPECT_GE(t, pair_->user_time_ms) << rel;
      EXPECT_LT(t, pair_->target_time_ms) << rel;
    } else {
      EXPECT_EQ(t, pair_->base_time_ms) << rel;
    }
  }
  // A checkout gives all files the same time, so the target's times carry no hint of when a file
  // last changed.
  for (const auto& rel : list_tree(pair_->target.root)) {
    EXPECT_EQ(mtime_ms(pair_->target.root / rel), pair_->target_time_ms) << rel;
  }
  EXPECT_GT(pair_->user_time_ms, pair_->base_time_ms + kDayMs);
}

TEST_F(Scenario, UserFilesAreExactlyTheFilesThatDifferFromTheBaseVersion) {
  testing::TempDir base_dir;
  // Rebuilds the base version from the same seed into a folder of its own, which leaves the shared
  // pair untouched.
  auto base = write_project(make_scenario_defs(kSeed).base, base_dir.path() / "base");
  ASSERT_TRUE(base) << base.error();
  std::vector<std::string> differing;
  // The walk covers the donor's files, so it finds added and edited ones. A base file that the
  // donor no longer has is not visited and is not expected in user_files.
  for (const auto& rel : list_tree(pair_->donor.root)) {
    fs::path in_base = base_dir.path() / "base" / rel;
    // The existence test comes first, so a file that the user added is never read from the base
    // folder.
    if (!fs::exists(in_base) || read_file(in_base) != read_file(pair_->donor.root / rel)) {
      differing.push_back(rel);
    }
  }
  EXPECT_EQ(differing, pair_->user_files);
}

TEST_F(Scenario, UserChangesNameTheEditsTheScenarioMakes) {
  auto has = [](const std::vector<std::string>& list, const std::string& x) {
    return std::find(list.begin(), list.end(), x) != list.end();
  };
  const auto& d = pair_->donor.event_id_by_path;
  for (const char* path : {"Weapons/Guns/Pistol", "Vehicles/Tank/Tracks", "Mods/My Explosion",
                           "UI/Hover", "Ambience/Forest", "Vehicles/Tank/Engine Load"}) {
    EXPECT_TRUE(has(pair_->user_changed_event_paths, path)) << path;
    // An edit must be visible in both views: the event's path in the changed events and its file
    // in the changed files.
    EXPECT_TRUE(has(pair_->user_files, event_file_path(d.at(path)))) << path;
  }
  // Counterexamples: UI/Click stays unchanged although its neighbour UI/Hover was edited, and
  // Engine although Engine Load was.
  for (const char* path : {"Weapons/Guns/Rifle", "Vehicles/Tank/Engine", "UI/Click"}) {
    EXPECT_FALSE(has(pair_->user_changed_event_paths, path)) << path;
  }
  EXPECT_EQ(pair_->user_changed_event_ids.size(), pair_->user_changed_event_paths.size());
  EXPECT_TRUE(has(pair_->user_files, "Metadata/Workspace.xml"));
  std::set<std::string> objects;
  // Events and AudioFiles have lists of their own, so they must not turn up again among the other
  // changed objects. Workspace.xml is a changed file but not a changed object, while Mixer.xml is
  // both.
  for (const auto& o : pair_->user_changed_objects) {
    objects.insert(o.relative_path);
    EXPECT_FALSE(o.relative_path.starts_with("Metadata/Event/")) << o.relative_path;
    EXPECT_FALSE(o.relative_path.starts_with("Metadata/AudioFile/")) << o.relative_path;
  }
  EXPECT_FALSE(objects.contains("Metadata/Workspace.xml"));
  EXPECT_TRUE(objects.contains("Metadata/Mixer.xml"));
  // Copied into a map so that the comparison does not depend on the order in which the kinds are
  // listed.
  std::map<std::string, std::uint64_t> other(pair_->user_changed_other_metadata.begin(),
                                             pair_->user_changed_other_metadata.end());
  // The two VCAs are a new one and an edited one, which ObjectCasesNameFilesOfTheRightSide looks
  // up as user_vca and user_edited_vca.
  EXPECT_EQ(other, (std::map<std::string, std::uint64_t>{{"Bank", 1},
                                                         {"EffectPreset", 1},
                                                         {"EventFolder", 1},
                                                         {"Group", 1},
                                                         {"ParameterPreset", 1},
                                                         {"Snapshot", 1},
                                                         {"VCA", 2}}));
  // A key is the path below Assets in lower case: Assets/VO/en/line_20.wav gives
  // vo/en/line_20.wav. The two vo/ entries belong to AudioTable sources and are listed once more
  // as table files below.
  EXPECT_EQ(pair_->user_changed_asset_keys,
            (std::vector<std::string>{"mods/explosion.wav", "mods/pistol_layer.wav",
                                      "sfx/vehicles/engine.wav", "sfx/weapons/rifle_01.wav",
                                      "vo/en/line_02.wav", "vo/en/line_20.wav"}));
  // Fatal, because the next lines index elements 0 and 1.
  ASSERT_EQ(pair_->user_changed_table_files.size(), 2u);
  EXPECT_EQ(pair_->user_changed_table_files[0].key, "line_02");
  EXPECT_EQ(pair_->user_changed_table_files[1].file, "Assets/VO/en/line_20.wav");
  EXPECT_EQ(pair_->user_changed_table_files[1].bank, "VO");
  // The user's audio edits stay well under a fifth of the dated assets.
  EXPECT_LE(static_cast<double>(pair_->user_changed_asset_keys.size()),
            0.2 * static_cast<double>(pair_->donor.asset_files));
  EXPECT_EQ(pair_->user_replaced_asset_audio_file_ids.size(), 1u);
  EXPECT_EQ(pair_->user_changed_audio_file_ids.size(), 3u);
}

TEST_F(Scenario, BaselineFromTheFilesOnDiskIsTheBaseMoment) {
  // Count sample times per second and weigh each second with its neighbours.
  std::map<std::int64_t, std::uint64_t> per_second;
  std::uint64_t n = 0;
  for (const auto& rel : list_tree(pair_->donor.root)) {
    if (!is_sample(rel)) continue;
    ++n;
    // Integer division drops the milliseconds, so all times within one second share a bucket.
    ++per_second[mtime_ms(pair_->donor.root / rel) / 1000];
  }
  std::int64_t best = 0;
  std::uint64_t weight = 0;
  for (const auto& [s, c] : per_second) {
    // Each second counts with both neighbours: with 5, 300 and 4 files in seconds 100, 101 and 102
    // the weights are 305, 309 and 304, so 101 wins. The contains() checks matter, because
    // operator[] would insert second s + 1 during the loop, which would be visited next and insert
    // s + 2, without end.
    std::uint64_t w = c + (per_second.contains(s - 1) ? per_second[s - 1] : 0) +
                      (per_second.contains(s + 1) ? per_second[s + 1] : 0);
    // Strictly greater keeps the earliest second on a tie, since the map is walked in ascending
    // order.
    if (w > weight) {
      weight = w;
      best = s;
    }
  }
  EXPECT_GE(n, 500u);
  EXPECT_EQ(n, pair_->baseline_sample_size);
  // The second is turned back into milliseconds, so this equality holds only for a base time on a
  // whole second.
  EXPECT_EQ(static_cast<double>(best * 1000), pair_->baseline_time_ms);
  EXPECT_DOUBLE_EQ(static_cast<double>(weight) / static_cast<double>(n), pair_->baseline_share);
  EXPECT_GE(pair_->baseline_share, 0.6);
  // Without a spread the base files share one moment, so the run has no length. The spread variant
  // is checked in SpreadBaseIsOneRunWithoutADominantSecond.
  EXPECT_EQ(pair_->baseline_span_ms, 0.0);
}

TEST_F(Scenario, ReferencesDanglingOnlyWhereTheUserLostDirectAudio) {
  for (const ProjectIntent* p : {&pair_->target, &pair_->donor}) {
    auto defined = testing::defined_ids(p->root);
    // A set, so an id that is referenced from several places counts once.
    std::set<std::string> dangling;
    for (const auto& id : testing::referenced_ids(p->root)) {
      if (!defined.contains(id)) dangling.insert(id);
    }
    // The address tells the sides apart: the target must resolve completely, and the rest of the
    // loop body applies to the donor.
    if (p == &pair_->target) {
      EXPECT_TRUE(dangling.empty());
      continue;
    }
    // The Shotgun's second and third AudioFiles lost their metadata in the user's copy; the
    // second one still has its cache entry.
    ASSERT_EQ(dangling.size(), 2u);
    // A cache entry is named by the AudioFile's id plus .pdc. One hit among two ids leaves one
    // AudioFile with neither metadata nor cache.
    std::size_t cached = 0;
    for (const auto& id : dangling)
      cached += fs::exists(p->root / ".cache" / (id + ".pdc"));
    EXPECT_EQ(cached, 1u);
  }
}

TEST_F(Scenario, AudioTableSourcesHoldTheDesignedKeys) {
  const fs::path t = pair_->target.root;
  // The key shared_01 exists in two source folders, so a key alone does not identify one file. The
  // next lines cover a source in a subfolder, a name with capitals in stem and extension, and a
  // source outside Assets.
  EXPECT_TRUE(fs::exists(t / "Assets/VO/en/shared_01.wav"));
  EXPECT_TRUE(fs::exists(t / "Assets/VO/radio/shared_01.wav"));
  EXPECT_TRUE(fs::exists(t / "Assets/VO/en/sub/line_09.wav"));
  EXPECT_TRUE(fs::exists(t / "Assets/VO/en/Line_10.WAV"));
  EXPECT_TRUE(fs::exists(t / "AudioTables/Music/theme_a.wav"));
  // Neither this folder nor a file named after missing_key may exist, so that a lookup of that key
  // finds nothing.
  EXPECT_FALSE(fs::exists(t / "Assets/VO/missing"));
  for (const auto& rel : list_tree(t))
    EXPECT_EQ(rel.find("missing_key"), std::string::npos);
  // The user added line_20.wav, so it must be in the donor and absent from the target.
  EXPECT_TRUE(fs::exists(pair_->donor.root / "Assets/VO/en/line_20.wav"));
  EXPECT_FALSE(fs::exists(t / "Assets/VO/en/line_20.wav"));
  EXPECT_EQ(pair_->target.audio_table_count, 5u);
  EXPECT_EQ(pair_->donor.cache_pdc_count, 3u);
  std::string readme = read_file(t / "Readme.md");
  EXPECT_NE(readme.find("Actual Fmod Studio version - 2.02.22"), std::string::npos);
}

TEST_F(Scenario, StyledFilesKeepTheirBytes) {
  std::size_t bom = 0, crlf = 0;
  for (const auto& rel : list_tree(pair_->donor.root)) {
    // Assets and raw files are left out, since their bytes could contain the same sequences and
    // distort the counts.
    if (!rel.starts_with("Metadata/")) continue;
    std::string text = read_file(pair_->donor.root / rel);
    // The BOM is the three bytes EF BB BF at the very start, before the XML declaration. The event
    // with both styles counts in each total, so 2 and 3 stand for four different files.
    bom += text.starts_with("\xEF\xBB\xBF<?xml");
    crlf += text.find("\r\n") != std::string::npos;
  }
  EXPECT_EQ(bom, 2u);   // a BOM event and a BOM+CRLF event
  EXPECT_EQ(crlf, 3u);  // a CRLF AudioFile, the BOM+CRLF event, the user's CRLF event
}

TEST_F(Scenario, DesignedComparisonsCoverEveryDecisionAndRiskReason) {
  // Sets fold repeated values, so several comparisons may share a strategy. The equality checks
  // below fail for a missing value as well as for an unexpected one.
  std::set<std::string> strategies, reasons;
  const std::set<std::string> common(pair_->common_event_paths.begin(),
                                     pair_->common_event_paths.end());
  for (const auto& c : pair_->comparisons) {
    // A comparison needs the event on both sides, so its path must be one of the common ones.
    EXPECT_TRUE(common.contains(c.path)) << c.path;
    strategies.insert(c.strategy);
    reasons.insert(c.risk_reasons.begin(), c.risk_reasons.end());
  }
  EXPECT_EQ(strategies,
            (std::set<std::string>{
                "audio_table_migration_candidate", "preserve_target_programmer_no_keys",
                "direct_event_compare_candidate", "preserve_target_donor_direct_incomplete",
                "preserve_target_no_donor_direct", "manual_transplant_candidate",
                "manual_review_empty_target", "preserve_target"}));
  EXPECT_EQ(reasons,
            (std::set<std::string>{
                "common_path_different_guid", "bank_membership_differs", "sound_signature_differs",
                "donor_direct_refs_missing_metadata_and_cache", "donor_direct_refs_cache_only",
                "target_programmer_keys_missing_from_audio_tables"}));
  const std::set<std::string> all(pair_->target.event_paths.begin(),
                                  pair_->target.event_paths.end());
  const std::set<std::string> donor(pair_->donor.event_paths.begin(),
                                    pair_->donor.event_paths.end());
  for (const auto& [name, path] : pair_->cases) {
    // A named case may exist on one side only, such as an event that the user added, so either
    // side is enough.
    EXPECT_TRUE(all.contains(path) || donor.contains(path)) << name << ": " << path;
  }
}

TEST_F(Scenario, ObjectCasesNameFilesOfTheRightSide) {
  const std::set<std::string> user(pair_->user_files.begin(), pair_->user_files.end());
  struct Case {
    const char* name;
    bool in_target;
    bool user_file;
  };
  // The two flags span four situations: added by the user, removed by the game, kept on both sides
  // without a user edit, and present in the target while also edited by the user. The donor must
  // have the file in all of them.
  for (const Case& c :
       {Case{"user_bus", false, true}, Case{"base_bus_removed_by_game", false, false},
        Case{"base_bus", true, false}, Case{"user_vca", false, true},
        Case{"user_edited_vca", true, true}, Case{"user_snapshot", false, true},
        Case{"base_snapshot", true, false}, Case{"user_effect_preset", false, true},
        Case{"base_effect_preset_removed_by_game", false, false},
        Case{"shared_preset_with_automator", true, false},
        Case{"user_parameter_preset", false, true}, Case{"user_bank", false, true},
        Case{"user_event_folder", false, true}, Case{"snapshot_list", true, true},
        Case{"mixer", true, true}, Case{"workspace", true, true}}) {
    const std::string& rel = pair_->object_cases.at(c.name);
    ASSERT_FALSE(rel.empty()) << c.name;
    EXPECT_TRUE(fs::is_regular_file(pair_->donor.root / rel)) << c.name;
    EXPECT_EQ(fs::exists(pair_->target.root / rel), c.in_target) << c.name;
    EXPECT_EQ(user.contains(rel), c.user_file) << c.name;
    // For a file that the user edited and the target still has, the two versions must really
    // differ, or there would be nothing to merge.
    if (c.in_target && c.user_file) {
      EXPECT_NE(read_file(pair_->target.root / rel), read_file(pair_->donor.root / rel)) << c.name;
    }
  }
  // The user's edited event automates the shared preset's automator, which the target has.
  const std::string preset =
      read_file(pair_->donor.root / pair_->object_cases.at("shared_preset_with_automator"));
  auto objects = testing::read_objects(preset);
  std::string automator;
  for (const auto& o : objects) {
    if (o.cls == "Automator") automator = o.id;
  }
  // Without an id the search below would look for an empty destination element and say nothing
  // about the preset.
  ASSERT_FALSE(automator.empty());
  const std::string event =
      read_file(pair_->donor.root /
                event_file_path(pair_->donor.event_id_by_path.at("Vehicles/Tank/Engine Load")));
  // Searching the raw text is enough, because the id stands directly between the destination tags.
  EXPECT_NE(event.find("<destination>" + automator + "</destination>"), std::string::npos);
}

TEST_F(Scenario, SidecarHoldsTheSameIntent) {
  Json on_disk = Json::parse(read_file(dir_->path() / "pair/scenario.json"));
  // The comparison is between parsed values, so spacing in the written file does not matter.
  EXPECT_EQ(on_disk, pair_->to_json());
  EXPECT_EQ(on_disk["userChanges"]["files"].size(), pair_->user_files.size());
}

TEST(ScenarioPairs, SameSeedGivesIdenticalTreesAndTimes) {
  testing::TempDir dir;
  ASSERT_TRUE(make_scenario_pair(dir / "a", 99));
  ASSERT_TRUE(make_scenario_pair(dir / "b", 99));
  ASSERT_TRUE(make_scenario_pair(dir / "c", 100));
  const auto files = list_tree(dir / "a");
  ASSERT_EQ(files, list_tree(dir / "b"));
  for (const auto& rel : files) {
    // Skipping it leaves out the check of its time as well as its bytes.
    if (rel == "scenario.json") continue;  // it names its own folder
    ASSERT_EQ(read_file(dir / "a" / rel), read_file(dir / "b" / rel)) << rel;
    // Times are part of the result, because the baseline is derived from them. Equal bytes alone
    // would not make two pairs equivalent.
    ASSERT_EQ(mtime_ms(dir / "a" / rel), mtime_ms(dir / "b" / rel)) << rel;
  }
  // Another seed gives other ids, so other file names.
  EXPECT_NE(files, list_tree(dir / "c"));
}

TEST(ScenarioPairs, SpreadBaseIsOneRunWithoutADominantSecond) {
  testing::TempDir dir;
  ScenarioOptions options;
  // Spreads the base files over 40 minutes, or 2,400,000 ms, instead of giving them one moment.
  options.base_spread_ms = std::int64_t{40} * 60 * 1000;
  auto pair = make_scenario_pair(dir / "p", 5, options);
  ASSERT_TRUE(pair) << pair.error();
  const std::set<std::string> user(pair->user_files.begin(), pair->user_files.end());
  std::vector<std::int64_t> base;
  std::map<std::int64_t, std::uint64_t> per_second;
  std::uint64_t n = 0;
  for (const auto& rel : list_tree(pair->donor.root)) {
    if (!is_sample(rel)) continue;
    ++n;
    std::int64_t t = mtime_ms(pair->donor.root / rel);
    ++per_second[t / 1000];
    // The user's files count towards n and the seconds but stay out of base, since their later
    // times would break the run.
    if (!user.contains(rel)) base.push_back(t);
  }
  std::sort(base.begin(), base.end());
  // No gap in the run may exceed one minute. Starting at 1 gives each element a predecessor to
  // compare with.
  for (std::size_t i = 1; i < base.size(); ++i) {
    EXPECT_LE(base[i] - base[i - 1], 60000);
  }
  // Every other base file lies inside the run, so none of them reads as the user's.
  for (const auto& rel : list_tree(pair->donor.root)) {
    if (is_sample(rel) || user.contains(rel)) continue;
    std::int64_t t = mtime_ms(pair->donor.root / rel);
    // base holds sample files only, so the strict limits mean that the first and last moments of
    // the run belong to samples.
    EXPECT_GT(t, base.front()) << rel;
    EXPECT_LT(t, base.back()) << rel;
  }
  EXPECT_EQ(static_cast<double>(pair->base_time_ms), pair->baseline_time_ms);
  EXPECT_EQ(static_cast<double>(options.base_spread_ms), pair->baseline_span_ms);
  EXPECT_EQ(static_cast<double>(base.front()), pair->baseline_time_ms);
  // The recorded span must equal the distance from the first to the last sample, so both ends of
  // the 40 minutes have to be taken by a file.
  EXPECT_EQ(static_cast<double>(base.back() - base.front()), pair->baseline_span_ms);
  EXPECT_LE(pair->baseline_span_ms, 3600000.0);
  // The run as a whole holds at least 60 percent of the samples, while the loop below shows that
  // no second with its neighbours reaches that share. The baseline must therefore come from the
  // run and not from a single peak.
  EXPECT_GE(pair->baseline_share, 0.6);
  for (const auto& [s, c] : per_second) {
    std::uint64_t w = c + (per_second.contains(s - 1) ? per_second[s - 1] : 0) +
                      (per_second.contains(s + 1) ? per_second[s + 1] : 0);
    EXPECT_LT(static_cast<double>(w) / static_cast<double>(n), 0.6);
  }
}

TEST(ScenarioPairs, RefusesAFolderThatHoldsFiles) {
  testing::TempDir dir;
  testing::write_file(dir / "p/x", "x");
  auto pair = make_scenario_pair(dir / "p", 1);
  ASSERT_FALSE(pair);
  // The refusal must also leave the existing file as it was.
  EXPECT_EQ(read_file(dir / "p/x"), "x");
}

}  // namespace
}  // namespace tolvaric::fixturegen
