// Which AudioFile records and assets a transplanted event brings, by scope: with the user's
// changes only, the new project's own record of a sound the user never touched stays.

#include "fmod/plan/build_plan.h"

#include "plan_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvaric::fmod {
namespace {
using namespace plan_testing;
using Texts = std::vector<std::string>;

// One event the user edited after the base version. It plays three sounds:
// - {moved}: the game moved its file to a new folder under the same id (the target's record
//   points at "new/moved.ogg", the donor's still at "old/moved.ogg"); the user never touched it;
// - {fresh}: a sound the target lacks altogether;
// - {mine}: a sound both projects have that the user changed.
void arrange_moved_sound(Pair& pair) {
  pair.donor.inventory.baseline = DateBaseline{1.0e12, 0.9, 100, 0.0};
  UserChanges changes;
  changes.assetDatesKnown = true;
  changes.events = 1;
  changes.audioFiles = {ChangedAudioFile{"{mine}", "sfx/mine.ogg", true}};
  pair.donor.inventory.userChanges = changes;

  pair.target.object("Group", "MixerGroup", "{bus}");
  pair.target.event("Sfx/Radio", "{radio}", event_xml("{radio}", "Radio", "{bus}"));
  const std::string xml = event_xml("{radio}", "Radio", "{bus}",
                                    {{"SingleSound", "{s1}", {{"audioFile", "{moved}"}}},
                                     {"SingleSound", "{s2}", {{"audioFile", "{fresh}"}}},
                                     {"SingleSound", "{s3}", {{"audioFile", "{mine}"}}}});
  EventRecord& donor = pair.donor.event("Sfx/Radio", "{radio}", xml + "\n");
  donor.changedSinceBaseline = true;
  donor.classCounts["SingleSound"] = 3;
  donor.directAudioRefs = {"{moved}", "{fresh}", "{mine}"};
  donor.directAudioAssets = {DirectAudioAsset{true, "old/moved.ogg", "{moved}"},
                             DirectAudioAsset{true, "sfx/fresh.ogg", "{fresh}"},
                             DirectAudioAsset{true, "sfx/mine.ogg", "{mine}"}};
  donor.directAudioRefHealth["metadata_and_asset_file"] = 3;

  pair.target.write("Metadata/AudioFile/{moved}.xml", "<moved to new/moved.ogg/>");
  pair.target.write("Assets/new/moved.ogg", "game");
  pair.target.write("Metadata/AudioFile/{mine}.xml", "<mine as the game has it/>");
  pair.target.write("Assets/sfx/mine.ogg", "game");
  pair.donor.write("Metadata/AudioFile/{moved}.xml", "<moved at old/moved.ogg/>");
  pair.donor.write("Assets/old/moved.ogg", "old");
  pair.donor.write("Metadata/AudioFile/{fresh}.xml", "<fresh/>");
  pair.donor.write("Assets/sfx/fresh.ogg", "fresh");
  pair.donor.write("Metadata/AudioFile/{mine}.xml", "<mine as the user made it/>");
  pair.donor.write("Assets/sfx/mine.ogg", "user's");
}

TEST(KeptAudioFiles, OnlyTheUsersChangesLeaveTheTargetsUntouchedRecordsAlone) {
  struct Case {
    const char* scope;
    Texts destinations;
  };
  const Case cases[] = {
      {"changes",
       {"Assets/sfx/fresh.ogg", "Assets/sfx/mine.ogg", "Metadata/AudioFile/{fresh}.xml",
        "Metadata/AudioFile/{mine}.xml", "Metadata/Event/{radio}.xml"}},
      {"aggressive",
       {"Assets/old/moved.ogg", "Assets/sfx/fresh.ogg", "Assets/sfx/mine.ogg",
        "Metadata/AudioFile/{fresh}.xml", "Metadata/AudioFile/{mine}.xml",
        "Metadata/AudioFile/{moved}.xml", "Metadata/Event/{radio}.xml"}},
  };
  for (const Case& c : cases) {
    Pair pair;
    arrange_moved_sound(pair);
    const CancelFlag cancel{false};
    auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                     std::string(c.scope), ProgressCallback{}, cancel);
    ASSERT_TRUE(plan.has_value()) << c.scope << ": " << plan.error();
    Texts destinations;
    for (const PlanOperation& operation : plan->operations) {
      destinations.push_back(operation.destinationRelativePath);
      if (operation.destinationRelativePath == "Metadata/AudioFile/{mine}.xml") {
        // The transplanted event asks for it first.
        EXPECT_EQ(operation.eventPaths, Texts{"Sfx/Radio"}) << c.scope;
      }
    }
    std::sort(destinations.begin(), destinations.end());
    EXPECT_EQ(destinations, c.destinations) << c.scope;
  }
}

}  // namespace
}  // namespace tolvaric::fmod
