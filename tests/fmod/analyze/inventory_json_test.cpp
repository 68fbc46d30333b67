#include "common/test_support.h"
#include "fmod/analyze/inventory.h"
#include "support/json.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {

AudioTableKeyEntry key_entry(std::string file) {
  return AudioTableKeyEntry{"table-1", "VO", "bank-1", std::move(file), "Audio/VO"};
}

ProjectInventory small_inventory() {
  ProjectInventory inv;
  inv.label = "target";
  inv.projectPath = "/p/Proj";
  inv.summary.eventCount = 2;
  inv.summary.directAudioRefHealth["cache_pdc_only"] = 1;
  inv.audioTables.push_back(
      AudioTableRecord{"VO", "bank-1", "table-1", "true", "Audio/VO", true, 3});
  inv.audioTableKeyIndex["en/line_01"] = {key_entry("Audio/VO/en/line_01.wav"),
                                          key_entry("Audio/VO/en/line_01.ogg")};
  inv.audioTableKeyIndex["en/unused"] = {key_entry("Audio/VO/en/unused.wav")};
  inv.assetFileIndexByBasename["Shot"] = {AssetBasenameEntry{".wav", "Sfx/Shot.wav"}};

  EventRecord a;
  a.id = "{a}";
  a.path = "Weapons/Shot";
  a.name = "Shot";
  a.folder = "Weapons";
  a.folderId = "{f}";
  a.file = "Metadata/Event/{a}.xml";
  a.banks = {"{b}"};
  a.bankNames = {"Master"};
  a.soundSignature = "SingleSound:1";
  a.classCounts["Event"] = 1;
  a.classCounts["SingleSound"] = 1;
  a.directAudioRefs = {"{x}"};
  a.directAudioAssets = {DirectAudioAsset{true, "Sfx\\Shot.wav", "{x}"}};
  a.directAudioRefHealth["metadata_and_asset_file"] = 1;
  inv.events["Weapons/Shot"] = a;

  EventRecord b;
  b.id = "{c}";
  b.path = "Voice";
  b.name = "Voice";
  b.file = "Metadata/Event/{c}.xml";
  b.soundSignature = "ProgrammerSound:1";
  b.programmerNames = {"en/line_01"};
  inv.events["Voice"] = b;
  return inv;
}

TEST(InventoryJson, PayloadFieldOrderAndAbsentFields) {
  ProjectInventory inv = small_inventory();
  Json json = inventory_json_view(inv);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"label", "projectPath", "readmeFmodVersion", "summary",
                                            "audioTables", "audioTableKeyIndex",
                                            "assetFileIndexByBasename", "baseline", "events"}));
  EXPECT_EQ(json["readmeFmodVersion"], "");
  EXPECT_TRUE(json["baseline"].is_null());
  EXPECT_EQ(to_compact_json(json["assetFileIndexByBasename"]), "{}");
  // Only keys that an event names as a programmer sound reach the page.
  EXPECT_EQ(to_compact_json(json["audioTableKeyIndex"]),
            R"({"en/line_01":[{"audioTableId":"table-1","bank":"VO","bankId":"bank-1",)"
            R"("file":"Audio/VO/en/line_01.wav","sourceDirectory":"Audio/VO"},)"
            R"({"audioTableId":"table-1","bank":"VO","bankId":"bank-1",)"
            R"("file":"Audio/VO/en/line_01.ogg","sourceDirectory":"Audio/VO"}]})");
  EXPECT_EQ(to_compact_json(json["audioTables"]),
            R"([{"bank":"VO","bankId":"bank-1","id":"table-1","includeSubDirectories":"true",)"
            R"("sourceDirectory":"Audio/VO","sourceExists":true,"fileCount":3}])");
  // The stored inventory keeps every key.
  EXPECT_EQ(inv.audioTableKeyIndex.size(), 2u);
}

TEST(InventoryJson, EventRecordForm) {
  ProjectInventory inv = small_inventory();
  Json json = inventory_json_view(inv);
  EXPECT_EQ(
      to_compact_json(json["events"]["Weapons/Shot"]),
      R"({"id":"{a}","path":"Weapons/Shot","name":"Shot","folder":"Weapons","folderId":"{f}",)"
      R"("file":"Metadata/Event/{a}.xml","banks":["{b}"],"bankNames":["Master"],)"
      R"("soundSignature":"SingleSound:1","classCounts":{"Event":1,"SingleSound":1},)"
      R"("directAudioAssets":[{"assetExists":true,"assetPath":"Sfx\\Shot.wav","audioId":"{x}"}],)"
      R"("directAudioRefs":["{x}"],"directAudioRefHealth":{"metadata_and_asset_file":1},)"
      R"("programmerNames":[]})");
  // No folder relationship: "folderId" is null and the folder is empty.
  EXPECT_EQ(to_compact_json(json["events"]["Voice"]),
            R"({"id":"{c}","path":"Voice","name":"Voice","folder":"","folderId":null,)"
            R"("file":"Metadata/Event/{c}.xml","banks":[],"bankNames":[],)"
            R"("soundSignature":"ProgrammerSound:1","classCounts":{},"directAudioAssets":[],)"
            R"("directAudioRefs":[],"directAudioRefHealth":{},"programmerNames":["en/line_01"]})");
  std::vector<std::string> order;
  for (const auto& [key, value] : json["events"].items())
    order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"Weapons/Shot", "Voice"}));
}

TEST(InventoryJson, ChangedEventsBaselineAndUserChanges) {
  ProjectInventory inv = small_inventory();
  inv.events["Voice"].changedSinceBaseline = true;
  inv.baseline = DateBaseline{1700000000000.0, 0.75, 600, 0.0};
  inv.userChanges = UserChanges{};
  inv.userChanges->events = 1;
  Json json = inventory_json_view(inv);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"label", "projectPath", "readmeFmodVersion", "summary",
                                            "audioTables", "audioTableKeyIndex",
                                            "assetFileIndexByBasename", "baseline", "userChanges",
                                            "events"}));
  EXPECT_EQ(json["baseline"]["sampleSize"], 600);
  EXPECT_EQ(json["userChanges"]["events"], 1);
  EXPECT_EQ(json["events"]["Voice"].begin().key(), "changedSinceBaseline");
  EXPECT_EQ(json["events"]["Voice"]["changedSinceBaseline"], true);
  EXPECT_FALSE(json["events"]["Weapons/Shot"].contains("changedSinceBaseline"));
}

TEST(InventoryJson, NoProgrammerNamesGivesEmptyKeyIndex) {
  ProjectInventory inv = small_inventory();
  inv.events["Voice"].programmerNames.clear();
  EXPECT_EQ(to_compact_json(Json(inventory_json_view(inv))["audioTableKeyIndex"]), "{}");
  // A programmer name must match a key byte for byte.
  inv.events["Voice"].programmerNames = {"EN/line_01", "en/line_01 "};
  EXPECT_EQ(to_compact_json(Json(inventory_json_view(inv))["audioTableKeyIndex"]), "{}");
}

TEST(InventoryJson, SummaryFieldOrder) {
  ProjectSummary s;
  s.assetFileCount = 1;
  s.uniqueProgrammerKeys = 17;
  s.directAudioRefHealth["missing_metadata_and_cache"] = 2;
  s.directAudioRefHealth["cache_pdc_only"] = 1;
  EXPECT_EQ(to_compact_json(Json(s)),
            R"({"assetFileCount":1,"assetTotalBytes":0,"audioFileMetadataCount":0,)"
            R"("audioTableCount":0,"bankCount":0,"cachePdcCount":0,)"
            R"("directAudioRefHealth":{"missing_metadata_and_cache":2,"cache_pdc_only":1},)"
            R"("directAudioRefsTotal":0,"directAudioRefsUnique":0,"eventCount":0,)"
            R"("eventFolderCount":0,"eventPathsDuplicateCount":0,"eventsWithBank":0,)"
            R"("eventsWithoutBank":0,"missingFolderCount":0,"programmerSoundObjects":0,)"
            R"("uniqueProgrammerKeys":17})");
}

TEST(InventoryJson, PayloadTextIsCompact) {
  ProjectInventory inv;
  inv.label = "output";
  inv.projectPath = "/x";
  EXPECT_EQ(inventory_payload_json(inv),
            R"({"label":"output","projectPath":"/x","readmeFmodVersion":"","summary":)" +
                to_compact_json(Json(ProjectSummary{})) +
                R"(,"audioTables":[],"audioTableKeyIndex":{},"assetFileIndexByBasename":{},)"
                R"("baseline":null,"events":{}})");
}

// The reply is written as text without the tree; it must be the tree's own dump byte for byte,
// whatever the texts hold and whichever optional parts are present.
TEST(InventoryJson, PayloadTextIsTheDumpOfTheTree) {
  ProjectInventory inv = small_inventory();
  EventRecord odd = inv.events["Voice"];
  odd.id = "quote\" back\\ tab\t nl\n cr\r ff\f bs\b bell\x07 esc\x1b del\x7f";
  odd.name = "caf\xc3\xa9 \xe5\xa3\xb0 \xf0\x9f\x8e\xb5";
  odd.folder = "ill\xff formed\xc3";
  odd.file = "surrogate \xed\xa0\x80 overlong \xc0\xaf";
  odd.changedSinceBaseline = true;
  odd.classCounts["ProgrammerSound"] = 18446744073709551615ull;
  odd.directAudioAssets = {DirectAudioAsset{false, "", "{y}"}};
  inv.events["\x01odd/\xc3\xa9v\xe9nt"] = odd;
  inv.events["Weapons/Shot"].changedSinceBaseline = false;
  inv.readmeFmodVersion = std::string("2.02.\x00\x1f", 7);
  EXPECT_EQ(inventory_payload_json(inv), to_compact_json(Json(inventory_json_view(inv))));

  inv.baseline = DateBaseline{};
  inv.userChanges = UserChanges{};
  EXPECT_EQ(inventory_payload_json(inv), to_compact_json(Json(inventory_json_view(inv))));
}

// A project's events are written in pieces side by side and joined into one text: with thousands
// of events (many pieces, of unequal lengths) the text is still the tree's dump, and the same on
// one processor (one piece) as on many.
TEST(InventoryJson, PayloadTextOfManyEventsIsTheDumpOfTheTree) {
  ProjectInventory inv = small_inventory();
  const EventRecord model = inv.events["Voice"];
  for (int i = 0; i < 3000; ++i) {
    EventRecord event = model;
    event.path = "Bulk/" + std::to_string(i);
    event.id = "{" + std::to_string(i) + "}";
    // Every seventh event carries a long list, so the pieces differ in length.
    if (i % 7 == 0) event.directAudioRefs.assign(static_cast<std::size_t>(i % 50), "{ref}");
    if (i % 3 == 0) event.changedSinceBaseline = true;
    inv.events[event.path] = std::move(event);
  }
  const std::string tree = to_compact_json(Json(inventory_json_view(inv)));
  const std::string many = inventory_payload_json(inv);
  EXPECT_TRUE(many == tree) << "the reply differs from the tree's dump";
  std::string one;
  testing::run_on_one_processor([&] { one = inventory_payload_json(inv); });
  EXPECT_TRUE(one == many) << "the reply differs on one processor";
}

}  // namespace
}  // namespace tolvaric::fmod
