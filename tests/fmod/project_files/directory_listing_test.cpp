#include "fmod/project_files/directory_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> names_of(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries)
    names.push_back(entry.name);
  return names;
}

TEST(ListDirectory, SortsByUpperCasedNameThenBytes) {
  TempDir dir;
  // Created in an order unrelated to the expected one; "é" upper-cases to "É" (U+00C9), which
  // sorts before "ê" (U+00EA) but after every ASCII letter.
  for (const char* name :
       {"b", "\xC3\xA9", "a", "B", "_x", "A", "\xC3\xAA", "ab", "Z", "10", "9"}) {
    testing::write_file(dir / name, "");
  }
  auto listing = list_directory(dir.path());
  ASSERT_TRUE(listing.has_value()) << listing.error();
  EXPECT_EQ(names_of(*listing), (std::vector<std::string>{"10", "9", "A", "a", "ab", "B", "b", "Z",
                                                          "_x", "\xC3\xA9", "\xC3\xAA"}));
}

TEST(ListDirectory, GivesKindLinkFlagSizeAndTimeWithoutFollowingLinks) {
  TempDir dir;
  testing::write_file(dir / "file.txt", "12345");
  testing::set_mtime_ms(dir / "file.txt", 1'600'000'000'123);
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "link_to_folder");
  fs::create_symlink(dir / "file.txt", dir / "link_to_file");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  auto listing = list_directory(dir.path());
  ASSERT_TRUE(listing.has_value()) << listing.error();
  ASSERT_EQ(names_of(*listing),
            (std::vector<std::string>{"dangling", "file.txt", "folder", "link_to_file",
                                      "link_to_folder", "pipe"}));
  const auto& entries = *listing;
  for (const auto& entry : entries)
    EXPECT_TRUE(entry.readable()) << entry.name;

  EXPECT_EQ(entries[1].kind, EntryKind::File);
  EXPECT_FALSE(entries[1].is_link);
  EXPECT_EQ(entries[1].size, 5u);
  EXPECT_DOUBLE_EQ(entries[1].modified_ms, 1'600'000'000'123.0);

  EXPECT_TRUE(entries[2].is_directory());
  EXPECT_FALSE(entries[2].is_link);

  for (int i : {0, 3, 4}) {
    EXPECT_TRUE(entries[i].is_link) << entries[i].name;
    EXPECT_EQ(entries[i].kind, EntryKind::Link) << entries[i].name;
    EXPECT_FALSE(entries[i].is_directory()) << entries[i].name;
  }
  EXPECT_EQ(entries[5].kind, EntryKind::Other);
  EXPECT_FALSE(entries[5].is_link);
}

TEST(ListDirectory, FailsWithTheSystemsTextAlone) {
  TempDir dir;
  testing::write_file(dir / "plain", "x");
  struct Case {
    fs::path folder;
    std::string error;
  };
  const Case cases[] = {
      {dir / "missing", "No such file or directory"},
      {dir / "plain", "Not a directory"},
  };
  for (const auto& c : cases) {
    auto listing = list_directory(c.folder);
    ASSERT_FALSE(listing.has_value()) << c.folder;
    EXPECT_EQ(listing.error(), c.error);
  }
}

TEST(ListDirectory, EmptyFolderGivesNoEntries) {
  TempDir dir;
  auto listing = list_directory(dir.path());
  ASSERT_TRUE(listing.has_value());
  EXPECT_TRUE(listing->empty());
}

TEST(DirectoryNameOrder, IsTheOrderOfTheListing) {
  EXPECT_TRUE(directory_name_is_less("A", "a"));
  EXPECT_FALSE(directory_name_is_less("a", "A"));
  EXPECT_TRUE(directory_name_is_less("a", "B"));
  EXPECT_TRUE(directory_name_is_less("Z", "_"));  // "_" (0x5F) comes after "Z" (0x5A)
  EXPECT_FALSE(directory_name_is_less("x", "x"));
  // An ill-formed byte counts as U+FFFD for the key and by its byte for the tie-break.
  EXPECT_TRUE(directory_name_is_less("\xEF\xBF\xBD", "\xFF"));
}

// The pool's listing queries runs of entries side by side: on a folder large enough to be cut
// into runs, with every kind of entry and names whose order needs the upper-cased key, it must
// give list_directory's entries field for field, in its order, whatever the worker count.
// Every entry of two listings alike, field by field, in the same order.
void expect_same_entries(const std::vector<DirectoryEntry>& one,
                         const std::vector<DirectoryEntry>& pooled) {
  for (std::size_t i = 0; i < one.size(); ++i) {
    const DirectoryEntry& a = one[i];
    const DirectoryEntry& b = pooled[i];
    ASSERT_EQ(a.name, b.name) << i;
    EXPECT_EQ(a.kind, b.kind) << a.name;
    EXPECT_EQ(a.is_link, b.is_link) << a.name;
    EXPECT_EQ(a.size, b.size) << a.name;
    EXPECT_EQ(a.modified_ms, b.modified_ms) << a.name;
    EXPECT_EQ(a.error, b.error) << a.name;
  }
}

TEST(ListDirectoryMatchingOnPool, GivesTheSameEntriesAsOneThread) {
  TempDir dir;
  for (int i = 0; i < 700; ++i) {
    const std::string name = (i % 4 == 0 ? "skip_" : "Keep_") + std::to_string(i) + ".xml";
    testing::write_file(dir / name, std::string(static_cast<std::size_t>(i % 11), 'x'));
  }
  fs::create_directory(dir / "Keep_sub");
  fs::create_symlink("Keep_1.xml", dir / "Keep_link.xml");
  fs::create_symlink("nowhere", dir / "Keep_dangling");
  const auto keep = [](std::string_view name) { return name.starts_with("Keep_"); };

  const auto one = list_directory_matching(dir.path(), keep);
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 700u - 175u + 3u);
  for (const std::size_t workers : {1u, 2u, 16u}) {
    const auto pooled = list_directory_matching_on_pool(dir.path(), keep, workers);
    ASSERT_TRUE(pooled.has_value());
    ASSERT_EQ(pooled->size(), one->size()) << workers;
    expect_same_entries(*one, *pooled);
  }
  const auto missing = list_directory_matching_on_pool(dir / "missing", keep, 16);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), list_directory(dir / "missing").error());
}

// The kinds listing takes most kinds from the folder's records instead of a query per entry: it
// must give list_directory's names, kinds, link flags and errors in its order, for every kind of
// entry (links to a folder and to nothing are links, not folders or files; a FIFO is Other), and
// leave size and time unread.
TEST(ListDirectoryKinds, GivesTheFullListingsNamesKindsAndOrder) {
  TempDir dir;
  for (const char* name : {"b.xml", "A.XML", "\xC3\xA9.xml", "a.xml", "10.xml", "9.xml"})
    testing::write_file(dir / name, "12345");
  testing::set_mtime_ms(dir / "a.xml", 1'600'000'000'123);
  fs::create_directory(dir / "Folder.xml");
  fs::create_directory_symlink(dir / "Folder.xml", dir / "link_to_folder.xml");
  fs::create_symlink(dir / "a.xml", dir / "link_to_file.xml");
  fs::create_symlink(dir / "nowhere", dir / "dangling.xml");
  ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);

  const auto full = list_directory(dir.path());
  const auto kinds = list_directory_kinds(dir.path());
  ASSERT_TRUE(full.has_value());
  ASSERT_TRUE(kinds.has_value()) << kinds.error();
  ASSERT_EQ(names_of(*kinds), names_of(*full));
  std::vector<EntryKind> seen;
  for (std::size_t i = 0; i < full->size(); ++i) {
    const DirectoryEntry& a = (*full)[i];
    const DirectoryEntry& b = (*kinds)[i];
    EXPECT_EQ(b.kind, a.kind) << a.name;
    EXPECT_EQ(b.is_link, a.is_link) << a.name;
    EXPECT_EQ(b.error, a.error) << a.name;
    EXPECT_EQ(b.size, 0u) << a.name;
    EXPECT_EQ(b.modified_ms, 0.0) << a.name;
    seen.push_back(b.kind);
  }
  // The fixture holds every kind, so none of the comparisons above was vacuous.
  for (const EntryKind kind :
       {EntryKind::File, EntryKind::Directory, EntryKind::Link, EntryKind::Other}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), kind), seen.end());
  }

  for (const fs::path& folder : {dir / "missing", dir / "a.xml"}) {
    const auto failed = list_directory_kinds(folder);
    ASSERT_FALSE(failed.has_value()) << folder;
    EXPECT_EQ(failed.error(), list_directory(folder).error());
  }
}

// Querying chosen entries of a kinds listing gives each what list_directory gives it (kind, link
// flag, size, time, error) and leaves the others as they were, on the caller for a few and on the
// pool for many; an entry gone since the listing, or a folder gone, carries the system's error.
TEST(QueryListedEntries, GivesTheChosenEntriesTheFullListingsFacts) {
  TempDir dir;
  for (int i = 0; i < 300; ++i) {
    testing::write_file(dir / ("f" + std::to_string(i) + ".xml"), std::string(i % 7, 'x'));
    testing::set_mtime_ms(dir / ("f" + std::to_string(i) + ".xml"), 1'600'000'000'000 + i);
  }
  fs::create_directory(dir / "Folder.xml");
  fs::create_symlink(dir / "f1.xml", dir / "link_to_file.xml");
  fs::create_symlink(dir / "nowhere", dir / "dangling.xml");
  testing::write_file(dir / "gone.xml", "x");
  const auto full = list_directory(dir.path());
  ASSERT_TRUE(full.has_value());

  for (const std::size_t every : {std::size_t{1}, std::size_t{50}}) {
    auto listing = list_directory_kinds(dir.path());
    ASSERT_TRUE(listing.has_value());
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < listing->size(); i += every)
      chosen.push_back(i);
    for (std::size_t i = 0; i < listing->size(); ++i) {
      if ((*listing)[i].name == "gone.xml" && i % every != 0) chosen.push_back(i);
    }
    fs::remove(dir / "gone.xml");
    query_listed_entries(dir.path(), *listing, chosen, 4);
    for (std::size_t i = 0; i < listing->size(); ++i) {
      const DirectoryEntry& got = (*listing)[i];
      const DirectoryEntry& want = (*full)[i];
      const bool asked = std::find(chosen.begin(), chosen.end(), i) != chosen.end();
      if (got.name == "gone.xml") {
        EXPECT_FALSE(got.readable());
        continue;
      }
      EXPECT_EQ(got.kind, want.kind) << got.name;
      EXPECT_EQ(got.is_link, want.is_link) << got.name;
      EXPECT_EQ(got.size, asked ? want.size : 0u) << got.name;
      EXPECT_EQ(got.modified_ms, asked ? want.modified_ms : 0.0) << got.name;
      EXPECT_TRUE(got.readable()) << got.name;
    }
    testing::write_file(dir / "gone.xml", "x");
  }

  auto listing = list_directory_kinds(dir.path());
  ASSERT_TRUE(listing.has_value());
  const std::vector<std::size_t> first_two{0, 1};
  query_listed_entries(dir / "missing", *listing, first_two, 4);
  EXPECT_EQ((*listing)[0].error, list_directory(dir / "missing").error());
  EXPECT_EQ((*listing)[1].error, list_directory(dir / "missing").error());
  EXPECT_TRUE((*listing)[2].readable());
}

// The matching kinds listing is the kinds listing of the kept names, in the system's order: the
// same kinds, link flags and errors for every kind of entry, and no name that `keep` refuses.
TEST(ListDirectoryKindsMatching, GivesTheKindsListingOfTheKeptNames) {
  TempDir dir;
  for (int i = 0; i < 300; ++i) {
    testing::write_file(dir / ("f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".xml")), "x");
  }
  fs::create_directory(dir / "Folder.xml");
  fs::create_directory_symlink(dir / "Folder.xml", dir / "link_to_folder.xml");
  fs::create_symlink(dir / "nowhere", dir / "dangling.xml");
  ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
  const auto keep = [](std::string_view name) { return name.ends_with(".xml"); };

  const auto kinds = list_directory_kinds(dir.path());
  auto matching = list_directory_kinds_matching(dir.path(), keep);
  ASSERT_TRUE(kinds.has_value());
  ASSERT_TRUE(matching.has_value()) << matching.error();
  std::sort(matching->begin(), matching->end(),
            [](const auto& a, const auto& b) { return directory_name_is_less(a.name, b.name); });
  std::vector<DirectoryEntry> expected;
  for (const DirectoryEntry& entry : *kinds) {
    if (keep(entry.name)) expected.push_back(entry);
  }
  ASSERT_EQ(expected.size(), 200u + 4u);
  ASSERT_EQ(names_of(*matching), names_of(expected));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*matching)[i].kind, expected[i].kind) << expected[i].name;
    EXPECT_EQ((*matching)[i].is_link, expected[i].is_link) << expected[i].name;
    EXPECT_EQ((*matching)[i].error, expected[i].error) << expected[i].name;
  }

  for (const fs::path& folder : {dir / "missing", dir / "f1.xml"}) {
    const auto failed = list_directory_kinds_matching(folder, keep);
    ASSERT_FALSE(failed.has_value()) << folder;
    EXPECT_EQ(failed.error(), list_directory(folder).error());
  }
}

// Turns the folders' own record types off for one test and back on after it, so that the listings
// take the way of a file system whose records give no type.
class WithoutEntryTypes {
 public:
  explicit WithoutEntryTypes(bool off) : off_(off) {
    if (off_) use_directory_entry_types(false);
  }
  ~WithoutEntryTypes() {
    if (off_) use_directory_entry_types(true);
  }
  WithoutEntryTypes(const WithoutEntryTypes&) = delete;
  WithoutEntryTypes& operator=(const WithoutEntryTypes&) = delete;

 private:
  bool off_;
};

void make_every_kind(const fs::path& dir) {
  for (const char* name : {"b.xml", "A.XML", "\xC3\xA9.xml", "a.xml", "10.xml", "9.xml"})
    testing::write_file(dir / name, "12345");
  testing::write_file(dir / "long.wav", std::string(70'000, 'x'));
  testing::set_mtime_ms(dir / "a.xml", 1'600'000'000'123);
  fs::create_directory(dir / "Folder.xml");
  fs::create_directory_symlink(dir / "Folder.xml", dir / "link_to_folder.xml");
  fs::create_symlink(dir / "a.xml", dir / "link_to_file.xml");
  fs::create_symlink(dir / "nowhere", dir / "dangling.xml");
  ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
  testing::set_mtime_ms(dir / "pipe.xml", 1'500'000'000'000);
}

// The walk's listing queries files and other entries only: they carry list_directory's size and
// time, folders and links its kind and link flag, in its order; with the records' types and
// without them (then every entry is queried).
TEST(ListDirectoryForWalk, GivesTheFullListingForEveryEntryButFoldersSizes) {
  TempDir dir;
  make_every_kind(dir.path());
  for (const bool typesOff : {false, true}) {
    const WithoutEntryTypes types(typesOff);
    const auto full = list_directory(dir.path());
    const auto walk = list_directory_for_walk(dir.path());
    ASSERT_TRUE(full.has_value());
    ASSERT_TRUE(walk.has_value()) << walk.error();
    ASSERT_EQ(names_of(*walk), names_of(*full));
    for (std::size_t i = 0; i < full->size(); ++i) {
      const DirectoryEntry& a = (*full)[i];
      const DirectoryEntry& b = (*walk)[i];
      EXPECT_EQ(b.kind, a.kind) << a.name;
      EXPECT_EQ(b.is_link, a.is_link) << a.name;
      EXPECT_EQ(b.error, a.error) << a.name;
      if (a.kind == EntryKind::File || a.kind == EntryKind::Other) {
        EXPECT_EQ(b.size, a.size) << a.name;
        EXPECT_EQ(b.modified_ms, a.modified_ms) << a.name;
      }
    }
    for (const fs::path& folder : {dir / "missing", dir / "a.xml"}) {
      const auto failed = list_directory_for_walk(folder);
      ASSERT_FALSE(failed.has_value()) << folder;
      EXPECT_EQ(failed.error(), list_directory(folder).error());
    }
  }
}

// Where the records give no type, each entry is queried for its kind: a link to a folder or to
// nothing must still be a link, a FIFO Other, in every kinds listing.
TEST(ListDirectoryKinds, QueriesEachEntryWhereTheRecordsGiveNoType) {
  TempDir dir;
  make_every_kind(dir.path());
  const auto full = list_directory(dir.path());
  ASSERT_TRUE(full.has_value());
  const WithoutEntryTypes types(true);
  const auto kinds = list_directory_kinds(dir.path());
  auto matching = list_directory_kinds_matching(dir.path(), [](std::string_view) { return true; });
  ASSERT_TRUE(kinds.has_value()) << kinds.error();
  ASSERT_TRUE(matching.has_value()) << matching.error();
  std::sort(matching->begin(), matching->end(),
            [](const auto& a, const auto& b) { return directory_name_is_less(a.name, b.name); });
  using Entries = std::vector<DirectoryEntry>;
  for (const Entries* listing : std::initializer_list<const Entries*>{&*kinds, &*matching}) {
    ASSERT_EQ(names_of(*listing), names_of(*full));
    for (std::size_t i = 0; i < full->size(); ++i) {
      EXPECT_EQ((*listing)[i].kind, (*full)[i].kind) << (*full)[i].name;
      EXPECT_EQ((*listing)[i].is_link, (*full)[i].is_link) << (*full)[i].name;
      EXPECT_EQ((*listing)[i].size, 0u) << (*full)[i].name;
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod
