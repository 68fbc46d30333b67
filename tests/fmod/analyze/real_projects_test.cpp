// The reader on FMOD Studio projects saved by FMOD Studio itself. Counts are checked against an
// independent scan of the files (plain searches, no part of the reader).
#include "common/test_support.h"
#include "fmod/analyze/project_reader.h"

#include <re2/re2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, since binary mode turns off newline translation. A file that can't be
// opened gives an empty string rather than an error, so the searches below simply find nothing in
// it.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Looks only at the folder's own entries, not at subfolders, and in no fixed order, so callers
// must not depend on the order. A missing folder gives an empty list, which makes the counts built
// on it zero.
std::vector<fs::path> xml_files(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".xml")
      files.push_back(entry.path());
  }
  return files;
}

// Counts files, not objects: a file holding several objects of the class adds one. The quote after
// the class name keeps "Event" from also matching "EventFolder". The class is pasted into the
// pattern as regular expression text.
std::size_t files_with_object(const fs::path& folder, const std::string& cls) {
  const RE2 pattern("<object\\s+class=\"" + cls + R"("\s+id=")");
  std::size_t count = 0;
  for (const auto& file : xml_files(folder)) {
    if (RE2::PartialMatch(slurp(file), pattern)) ++count;
  }
  return count;
}

using Tree = std::map<std::string, std::pair<std::string, std::string>>;

// Id -> (name, parent id) of the first object of each file of a folder whose class matches.
Tree object_tree(const fs::path& folder, const std::string& classPattern) {
  // The added parentheses keep an alternation such as "A|B" inside the quotes and make the class
  // capture 1 and the id capture 2. A capturing group inside classPattern would shift the id to a
  // later capture.
  const RE2 object("<object\\s+class=\"(" + classPattern + ")\"\\s+id=\"([^\"]+)\"");
  const RE2 name(R"(<property name="name">\s*<value>([^<]*)</value>)");
  const RE2 parent(R"(<relationship name="folder">\s*<destination>([^<]*)</destination>)");
  Tree tree;
  for (const auto& file : xml_files(folder)) {
    const std::string text = slurp(file);
    std::string cls, id, n, p;
    if (!RE2::PartialMatch(text, object, &cls, &id)) continue;
    // The root folder is saved with the name "Master", which no event path shows.
    if (!cls.starts_with("Master")) RE2::PartialMatch(text, name, &n);
    // With no folder relationship the match fails and p stays empty, which marks the top of the
    // tree and ends the climb in the test.
    RE2::PartialMatch(text, parent, &p);
    tree[id] = {n, p};
  }
  return tree;
}

struct RealProject {
  const char* folder;
  // A lower bound on the event files found, so that a scan and a reader that both find nothing
  // can't pass by agreeing on zero.
  std::size_t minEvents;
};

class RealProjects : public ::testing::TestWithParam<RealProject> {};

TEST_P(RealProjects, InventoryMatchesTheFiles) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const fs::path root = testing::real_fixtures_root() / GetParam().folder;
  CancelFlag cancel{false};
  std::atomic<int> records{0};
  ProgressCallback callback = [&](Progress) { ++records; };
  auto inventory =
      read_project_inventory(root.string(), "donor", callback, {.collectDates = true}, cancel);
  ASSERT_TRUE(inventory.has_value()) << inventory.error();
  const ProjectSummary& s = inventory->summary;

  const std::size_t eventFiles = files_with_object(root / "Metadata" / "Event", "Event");
  EXPECT_GE(eventFiles, GetParam().minEvents);
  // Events are keyed by path, so files sharing a path count once as events and the rest as
  // duplicates: 500 files with two on the same path give 499 + 1.
  EXPECT_EQ(s.eventCount + s.eventPathsDuplicateCount, eventFiles);
  EXPECT_EQ(s.eventCount, inventory->events.size());
  EXPECT_EQ(s.bankCount, files_with_object(root / "Metadata" / "Bank", "Bank"));
  EXPECT_EQ(s.eventsWithBank + s.eventsWithoutBank, eventFiles);
  EXPECT_EQ(s.missingFolderCount, 0u);
  EXPECT_GT(records.load(), 8);

  // Every event path is its folder names from the root down, then its name, joined with "/". A
  // nested event's parent is an event, looked up after the folders.
  const Tree folders = object_tree(root / "Metadata" / "EventFolder", "\\w*Folder|Master\\w*");
  const Tree events = object_tree(root / "Metadata" / "Event", "Event");
  // The lazy gap takes the first name property after the Event tag, and [\s\S] lets it span lines,
  // which a plain dot in RE2 does not.
  const RE2 eventName(
      "<object\\s+class=\"Event\"[^>]*>\\s*(?:[\\s\\S]*?)<property "
      "name=\"name\">\\s*<value>([^<]*)</value>");
  for (const auto& [path, record] : inventory->events) {
    ASSERT_TRUE(record.folderId.has_value()) << path;
    std::vector<std::string> names;
    std::string id = *record.folderId;
    // The cap ends the climb even if parent ids form a loop.
    for (int guard = 0; !id.empty() && guard < 100; ++guard) {
      auto it = folders.find(id);
      if (it == folders.end()) it = events.find(id);
      ASSERT_NE(it, events.end()) << path;
      // The climb runs from the innermost folder outwards, so each name goes to the front:
      // "Player", then its parent "SFX", gives SFX, Player and the path "SFX/Player/Jump" for an
      // event "Jump". The root's empty name is skipped, or the path would start with "/".
      if (!it->second.first.empty()) names.insert(names.begin(), it->second.first);
      id = it->second.second;
    }
    std::string expected;
    for (const auto& n : names)
      expected += n + "/";
    std::string name;
    RE2::PartialMatch(slurp(root / record.file), eventName, &name);
    expected += name;
    EXPECT_EQ(path, expected);
    EXPECT_EQ(record.name, name);
  }

  std::cout << GetParam().folder << ": events " << s.eventCount << " duplicates "
            << s.eventPathsDuplicateCount << " banks " << s.bankCount << " folders "
            << s.eventFolderCount << " assets " << s.assetFileCount << " audioFiles "
            << s.audioFileMetadataCount << " refs " << s.directAudioRefsUnique << "/"
            << s.directAudioRefsTotal << " baseline " << inventory->baseline.has_value() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealProjects,
                         ::testing::Values(RealProject{"pt-recreation-2023", 500},
                                           RealProject{"pt-recreation-2026", 600},
                                           RealProject{"subnautica-mod-2023", 40},
                                           RealProject{"subnautica-mod-2024", 60}),
                         [](const auto& info) {
                           // GoogleTest doesn't accept "-" in a parameter name, so
                           // "pt-recreation-2023" becomes "pt_recreation_2023". The results must
                           // stay distinct, as duplicate names are rejected too.
                           std::string name = info.param.folder;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tolvaric::fmod
