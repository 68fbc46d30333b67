// A donor event file that is not well-formed XML is never transplanted: the plan skips the
// event, with its audio, and says why.

#include "fmod/plan/build_plan.h"

#include "plan_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvaric::fmod {
namespace {
using namespace plan_testing;

// Two changed events, each with an AudioFile and asset of its own.
void add_events(Pair& pair, const std::string& shot_xml_damage) {
  // Both events route their mixer output to {bus}, so the target gets that object once, before the
  // loop.
  pair.target.object("Group", "MixerGroup", "{bus}");
  for (const std::string name : {"Shot", "Other"}) {
    const std::string path = "Sfx/" + name;
    const std::string id = "{" + name + "}";
    const std::string audio = "{af-" + name + "}";
    // The two projects give the event different ids but the same path: "Sfx/Other" is {t-Other} in
    // the target and {Other} in the donor. The planned event file is later expected under the
    // target's id.
    pair.target.event(path, "{t-" + name + "}", event_xml("{t-" + name + "}", name, "{bus}"));
    std::string xml =
        event_xml(id, name, "{bus}", {{"SingleSound", id + "-ss", {{"audioFile", audio}}}});
    // Only Shot is ever damaged; Other stays intact to show that one bad file does not stop the
    // rest. Empty damage leaves Shot whole too, which the well-formed test relies on.
    if (name == "Shot" && !shot_xml_damage.empty()) {
      xml = xml.substr(0, xml.size() / 2) + shot_xml_damage;
    }
    EventRecord& donor = pair.donor.event(path, id, xml);
    donor.classCounts["SingleSound"] = 1;
    donor.changedSinceBaseline = true;
    // The inventory is filled by hand, not read from disk, so these fields have to agree with the
    // two files written below: one reference, one asset, both present.
    donor.directAudioRefs = {audio};
    donor.directAudioAssets = {DirectAudioAsset{true, "sfx/" + name + ".wav", audio}};
    donor.directAudioRefHealth["metadata_and_asset_file"] = 1;
    pair.donor.write("Metadata/AudioFile/" + audio + ".xml", object_file_xml("AudioFile", audio));
    pair.donor.write("Assets/sfx/" + name + ".wav", "RIFF-" + name);
  }
}

// Sorted here, so the expected lists state which files are planned and not in what order.
std::vector<std::string> destinations(const MigrationPlan& plan) {
  std::vector<std::string> out;
  for (const PlanOperation& op : plan.operations)
    out.push_back(op.destinationRelativePath);
  std::sort(out.begin(), out.end());
  return out;
}

// Runs three kinds of damage through both scopes and expects the same plan each time: Other
// complete, Shot reported as one skipped event.
TEST(MalformedDonorEvent, IsSkippedAsAnUnsafeTransplant) {
  const struct {
    const char* label;
    std::string damage;  // appended to the first half of the Shot's file
  } cases[] = {
      {"cut in the middle", ""},
      {"a tag left open", "<object class=\"X\" id=\"{x}\">\n</objects>\n"},
      {"crossed tags", "</objects></object>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pair pair;
    add_events(pair, c.damage);
    // For add_events an empty damage means no damage, so the plain cut is made here by overwriting
    // the donor's file with its first half. The inventory record stays as it was.
    if (c.damage.empty()) {
      // Cut without anything after it.
      const std::string file = pair.donor.inventory.events.at("Sfx/Shot").file;
      const std::string whole = tolvaric::testing::read_file(pair.donor.root / file);
      pair.donor.write(file, whole.substr(0, whole.size() / 2));
    }
    const CancelFlag cancel{false};
    for (const char* scope : {"aggressive", "changes"}) {
      SCOPED_TRACE(scope);
      // Both donor events are marked as changed since the baseline, so the "changes" scope has a
      // reason to take each of them, and Shot's absence can only come from its broken file.
      pair.donor.inventory.baseline = DateBaseline{1.0e12, 0.9, 100, 0.0};
      auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                       std::string(scope), ProgressCallback{}, cancel);
      ASSERT_TRUE(plan.has_value()) << plan.error();
      // Neither {af-Shot}.xml nor Shot.wav may appear: audio is not brought over for an event that
      // is itself skipped.
      EXPECT_EQ(destinations(*plan), (std::vector<std::string>{"Assets/sfx/Other.wav",
                                                               "Metadata/AudioFile/{af-Other}.xml",
                                                               "Metadata/Event/{t-Other}.xml"}));
      EXPECT_EQ(plan->summary.skippedEventTransplantUnsafe, 1u);
      EXPECT_EQ(plan->summary.eventXmlOperations, 1u);
      // The total stays at 1, so Shot's audio record and asset are not counted as further skips.
      EXPECT_EQ(plan->summary.skippedTotal, 1u);
      // Asserted, not just expected, because the lines below index the first sample.
      ASSERT_EQ(plan->skippedSamples.size(), 1u);
      EXPECT_EQ(plan->skippedSamples[0].code, SkipCode::EventTransplantUnsafe);
      EXPECT_EQ(plan->skippedSamples[0].eventPath, "Sfx/Shot");
      EXPECT_FALSE(plan->skippedSamples[0].reason.empty());
    }
  }
}

// Counterpart to the test above: the same fixture without damage plans both events, so the skips
// there are due to the damage and not to the way the events are set up.
TEST(MalformedDonorEvent, WellFormedDonorsAreAllPlanned) {
  Pair pair;
  add_events(pair, "");
  const CancelFlag cancel{false};
  auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                   std::string("aggressive"), ProgressCallback{}, cancel);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  EXPECT_EQ(plan->summary.eventXmlOperations, 2u);
  EXPECT_EQ(plan->summary.skippedEventTransplantUnsafe, 0u);
}

}  // namespace
}  // namespace tolvaric::fmod
