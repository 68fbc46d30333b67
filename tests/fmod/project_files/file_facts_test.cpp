#include "fmod/project_files/file_facts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "common/test_support.h"
#include "fmod/project_files/file_times.h"
#include "fmod/project_files/metadata_files.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Within a run the record answers from what it learnt (a remembered open file's query included)
// even after the file changed; a failed look-up is kept by no one, so a file that appears later
// in the run is seen; a name is its exact bytes, so another case is another file; and a new record
// (a new run) sees the disk as it is now.
TEST(FileFactsRecord, KeepsWhatTheRunLearntAndNothingElse) {
  TempDir dir;
  testing::write_file(dir / "a.xml", "12345");
  testing::set_mtime_ms(dir / "a.xml", 1'600'000'000'000);
  testing::write_file(dir / "A.xml", "1");
  testing::set_mtime_ms(dir / "A.xml", 1'700'000'000'000);
  fs::create_symlink(dir / "a.xml", dir / "link.xml");

  FileFactsRecord record;
  const auto first = record.stat(dir / "a.xml");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->regular);
  EXPECT_EQ(first->size, 5u);
  EXPECT_DOUBLE_EQ(first->modifiedMs, 1'600'000'000'000.0);
  const auto other_case = record.stat(dir / "A.xml");
  ASSERT_TRUE(other_case.has_value());
  EXPECT_EQ(other_case->size, 1u);
  EXPECT_DOUBLE_EQ(other_case->modifiedMs, 1'700'000'000'000.0);
  // A link is followed, as a stat of its path follows it.
  const auto linked = record.stat(dir / "link.xml");
  ASSERT_TRUE(linked.has_value());
  EXPECT_DOUBLE_EQ(linked->modifiedMs, 1'600'000'000'000.0);

  testing::set_mtime_ms(dir / "a.xml", 1'650'000'000'000);
  EXPECT_DOUBLE_EQ(record.stat(dir / "a.xml")->modifiedMs, 1'600'000'000'000.0);

  EXPECT_FALSE(record.stat(dir / "late.xml").has_value());
  testing::write_file(dir / "late.xml", "12");
  const auto late = record.stat(dir / "late.xml");
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(late->size, 2u);

  struct stat opened {};
  ASSERT_EQ(::stat((dir / "A.xml").c_str(), &opened), 0);
  FileFactsRecord next;
  next.remember(dir / "A.xml", opened);
  testing::set_mtime_ms(dir / "A.xml", 1'750'000'000'000);
  EXPECT_DOUBLE_EQ(next.stat(dir / "A.xml")->modifiedMs, 1'700'000'000'000.0);
  EXPECT_DOUBLE_EQ(next.stat(dir / "a.xml")->modifiedMs, 1'650'000'000'000.0);
  // Without a record every look-up asks the system.
  EXPECT_DOUBLE_EQ(stat_file(nullptr, dir / "A.xml")->modifiedMs, 1'750'000'000'000.0);
  EXPECT_FALSE(stat_file(nullptr, dir / "missing.xml").has_value());
}

// A folder's metadata files are listed once per record, and a new record lists them anew.
TEST(FileFactsRecord, ListsAFolderOncePerRun) {
  TempDir dir;
  testing::write_file(dir / "b.xml", "");
  testing::write_file(dir / "a.xml", "");
  testing::write_file(dir / "c.txt", "");
  FileFactsRecord record;
  const std::vector<fs::path> first = record.xml_files(dir.path());
  EXPECT_EQ(first, list_xml_files(dir.path()));
  EXPECT_EQ(first, (std::vector<fs::path>{dir / "a.xml", dir / "b.xml"}));
  testing::write_file(dir / "0.xml", "");
  EXPECT_EQ(list_xml_files(&record, dir.path()), first);
  FileFactsRecord next;
  EXPECT_EQ(list_xml_files(&next, dir.path()).size(), 3u);
  EXPECT_EQ(list_xml_files(nullptr, dir.path()).size(), 3u);
  EXPECT_TRUE(record.xml_files(dir / "missing").empty());
}

}  // namespace
}  // namespace tolvaric::fmod
