#include "fmod/plan/reference_check.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

TEST(ReferenceHelpers, FileStemsCutXmlInAnyCase) {
  std::vector<DirectoryEntry> listing(5);
  listing[0].name = "{a}.xml";
  listing[1].name = "{b}.XML";
  listing[2].name = "notes.txt";
  listing[3].name = "folder";
  listing[3].kind = EntryKind::Directory;
  listing[4].name = "{gone}.xml";
  listing[4].error = "No such file or directory";
  TextSet stems;
  collect_file_stems(listing, stems);
  EXPECT_EQ(stems, (TextSet{"{a}", "{b}", "notes.txt", "folder"}));
}

// Only the wanted names are queried, yet the answer is what the whole listing gives for them: every
// spelling collect_file_stems cuts, entries of every kind, and an entry that cannot be queried.
TEST(ReferenceHelpers, WantedFileStemsAreTheWholeListingsStemsThatAreWanted) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "AudioFile";
  fs::create_directories(folder / "{folder}.xml");
  for (const char* name : {"{a}.xml", "{b}.XML", "{c}.xMl", "{bare}", "{a}.xml.bak", "{d}.xml"})
    std::ofstream(folder / name) << "x";
  fs::create_symlink(dir.path() / "nowhere.xml", folder / "{dangling}.xml");
  const TextSet wanted = {"{a}",      "{b}",        "{c}",       "{bare}",  "{a}.xml.bak",
                          "{folder}", "{dangling}", "{missing}", "{d}.xml", "{b}.XML"};

  auto listing = list_directory(folder);
  ASSERT_TRUE(listing.has_value());
  TextSet every;
  collect_file_stems(*listing, every);
  TextSet expected;
  for (const std::string& stem : every) {
    if (wanted.contains(stem)) expected.insert(stem);
  }
  EXPECT_EQ(expected,
            (TextSet{"{a}", "{b}", "{c}", "{bare}", "{a}.xml.bak", "{folder}", "{dangling}"}));
  EXPECT_EQ(collect_wanted_file_stems(folder, wanted), expected);

  EXPECT_TRUE(collect_wanted_file_stems(folder, TextSet{}).empty());
  EXPECT_TRUE(collect_wanted_file_stems(dir.path() / "absent", wanted).empty());
}

TEST(ReferenceHelpers, ResolvedReferencesAreDropped) {
  const std::vector<ObjectReference> references = {
      {"parameter", "{known}"}, {"audioFile", "{af}"}, {"effect", "{af}"}, {"audioFile", "{x}"}};
  const ObjectIdSet known = {"{known}"};
  const TextSet stems = {"{af}"};
  EXPECT_EQ(drop_resolved_references(references, known, &stems),
            (std::vector<ObjectReference>{{"effect", "{af}"}, {"audioFile", "{x}"}}));
  EXPECT_EQ(drop_resolved_references(references, known, nullptr),
            (std::vector<ObjectReference>{
                {"audioFile", "{af}"}, {"effect", "{af}"}, {"audioFile", "{x}"}}));
  EXPECT_EQ(drop_resolved_references(references, ObjectIdSet{}, nullptr).size(), 4u);
}

TEST(ReferenceHelpers, NeedlesTellPrefixIdsApart) {
  const std::set<std::string> ids = {"A", "AB", "known"};
  const auto needles = keys_not_in_set(ids, ObjectIdSet{"known"});
  ASSERT_EQ(needles.size(), 2u);
  EXPECT_EQ(needles[0].needle, "id=\"A\"");
  EXPECT_EQ(needles[1].needle, "id=\"AB\"");
  EXPECT_EQ(indices_containing(needles, "<object id=\"AB\">"), std::vector<std::size_t>{1});
  EXPECT_EQ(indices_containing(needles, "id=\"A\" id=\"AB\""), (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(indices_containing(needles, "ID=\"a\"").empty());

  std::vector<ObjectReference> refs = {{"a", "1"}, {"b", "2"}, {"c", "1"}};
  retain_unresolved_references(refs, TextSet{"1"});
  EXPECT_EQ(refs, (std::vector<ObjectReference>{{"b", "2"}}));
}

TEST(ReferenceHelpers, AnUnreadableEventFileHoldsNothingButACancelIsAnError) {
  const std::vector<IdNeedle> list = {{"A", "id=\"A\""}};
  const NeedleIndex needles(list);
  CancelFlag cancel{false};
  auto missing = find_ids_in_event_file("/nonexistent/file.xml", needles, cancel);
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->empty());
  cancel = true;
  auto cancelled = find_ids_in_event_file("/nonexistent/file.xml", needles, cancel);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), "FMOD_CANCELLED");
}

TEST(ReferenceHelpers, TheNeedleIndexFindsWhatASearchPerNeedleFinds) {
  std::set<std::string> ids = {"A", "AB", "{x}", "q\"uote", "", "B"};
  const auto needles = keys_not_in_set(ids, ObjectIdSet{});
  const NeedleIndex index(needles);
  const char* texts[] = {
      R"(<object id="AB"><x xid="A"/>)",
      R"(id="{x}" id="q"uote" id="")",
      "id=\"B",
      R"(id="id="A")",
      R"(ID="A" id = "A")",
      "",
  };
  for (const char* text : texts) {
    EXPECT_EQ(index.find_in(text), indices_containing(needles, text)) << text;
  }
}

}  // namespace
}  // namespace tolvaric::fmod
