#include "fmod/analyze/event_paths.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {

TEST(EventPaths, ResolveFolderPath) {
  FolderNodeMap folders{
      {"{root}", {"", std::nullopt}},
      {"{weapons}", {"Weapons", "{root}"}},
      {"{guns}", {"Guns", "{weapons}"}},
      {"{lost}", {"Lost", "{nowhere}"}},
      {"{a}", {"a", "{b}"}},
      {"{b}", {"b", "{a}"}},
      {"{self}", {"self", "{self}"}},
      {"{unnamed}", {"", "{weapons}"}},
  };
  FolderNodeMap events{
      {"{parent-event}", {"Parent", "{guns}"}},
      // an event id also present as a folder: the folder wins
      {"{weapons}", {"EventNamedWeapons", std::nullopt}},
  };
  struct Case {
    std::optional<std::string> id;
    std::string expected;
  } cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"{root}", ""},
      {"{weapons}", "Weapons"},
      {"{guns}", "Weapons/Guns"},
      {"{nowhere}", "<missing:{nowhere}>"},
      {"{lost}", "<missing:{nowhere}>/Lost"},
      {"{a}", "<cycle:{a}>/b/a"},
      {"{self}", "<cycle:{self}>/self"},
      {"{unnamed}", "Weapons"},
      {"{parent-event}", "Weapons/Guns/Parent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.value_or("(absent)"));
    EXPECT_EQ(resolve_folder_path(c.id, folders, events), c.expected);
  }
}

TEST(EventPaths, DeepChainDoesNotExhaustTheStack) {
  FolderNodeMap folders;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) {
    folders["f" + std::to_string(i)] = FolderNode{
        "n", i == 0 ? std::nullopt : std::optional<std::string>("f" + std::to_string(i - 1))};
  }
  std::string path = resolve_folder_path("f" + std::to_string(depth - 1), folders, {});
  EXPECT_EQ(path.size(), std::size_t(depth * 2 - 1));
}

TEST(EventPaths, JoinFolderPathSkipsEmptyParts) {
  EXPECT_EQ(join_folder_path("", ""), "");
  EXPECT_EQ(join_folder_path("", "Shot"), "Shot");
  EXPECT_EQ(join_folder_path("Weapons", ""), "Weapons");
  EXPECT_EQ(join_folder_path("Weapons", "Shot"), "Weapons/Shot");
}

TEST(EventPaths, BankNamesFallBackToTheId) {
  OrderedMap<std::string, std::string> names{{"{b1}", "Master"}, {"{b2}", ""}};
  EXPECT_EQ(resolve_bank_names({"{b1}", "{b2}", "{b3}", "{b1}"}, names),
            (std::vector<std::string>{"Master", "{b2}", "{b3}", "Master"}));
}

TEST(EventPaths, SoundSignature) {
  struct Case {
    CountMap counts;
    std::string expected;
  } cases[] = {
      {{}, "no_sound_modules"},
      {{{"Event", 1}, {"MixerInput", 2}}, "no_sound_modules"},
      {{{"SingleSound", 3}, {"Event", 1}, {"MultiSound", 1}}, "MultiSound:1,SingleSound:3"},
      {{{"SoundScatterer", 1}, {"ProgrammerSound", 0}, {"EventSound", 2}},
       "EventSound:2,SoundScatterer:1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(event_sound_signature(c.counts), c.expected);
}

TEST(EventPaths, AddCountKeepsFirstInsertionOrder) {
  CountMap counts;
  add_count(counts, "b", 1);
  add_count(counts, "a", 2);
  add_count(counts, "b", 3);
  std::vector<std::pair<std::string, std::uint64_t>> got(counts.begin(), counts.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{{"b", 4}, {"a", 2}}));
}

}  // namespace
}  // namespace tolvaric::fmod
