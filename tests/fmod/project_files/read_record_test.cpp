#include "fmod/project_files/read_record.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/test_support.h"
#include "fmod/project_files/metadata_files.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

struct stat stat_of(const fs::path& path) {
  struct stat seen {};
  EXPECT_EQ(::stat(path.c_str(), &seen), 0) << path;
  return seen;
}

std::int64_t changed_ns(const struct stat& seen) {
  return static_cast<std::int64_t>(seen.st_ctim.tv_sec) * 1'000'000'000 + seen.st_ctim.tv_nsec;
}

// Facts are only made of a whole regular file read well after its last change: a file changed
// within the clock's tick before the read may change again in that tick without its times
// showing it.
TEST(FilesReadRecord, FactsOnlyOfAWholeRegularFileReadWellAfterItsLastChange) {
  TempDir dir;
  write_file(dir / "a.xml", "RIFF1234");
  const struct stat seen = stat_of(dir / "a.xml");
  const std::int64_t settled = changed_ns(seen) + SETTLED_CHANGE_NS + 1;
  const auto facts = facts_of_read(seen, "RIFF1234", settled);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->size, 8u);
  EXPECT_TRUE(still_as_read(*facts, stat_of(dir / "a.xml")));

  EXPECT_FALSE(facts_of_read(seen, "RIFF1234", changed_ns(seen) + 1).has_value());
  EXPECT_FALSE(facts_of_read(seen, "RIFF123", settled).has_value());
  EXPECT_FALSE(facts_of_read(stat_of(dir.path()), "", settled).has_value());

  // Rewritten with the same bytes, the file is another version: its change time moved on.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_file(dir / "a.xml", "RIFF1234");
  EXPECT_FALSE(still_as_read(*facts, stat_of(dir / "a.xml")));
}

// Two files are the same bytes by their records only when sizes and hashes agree, and the hash is
// of the bytes read, not of the text they became: bytes that are not UTF-8 are not told apart by
// that text.
TEST(FilesReadRecord, ComparesTheBytesReadNotTheirText) {
  TempDir dir;
  write_file(dir / "ff.xml", "<a>\xFF</a>");
  write_file(dir / "fe.xml", "<a>\xFE</a>");
  write_file(dir / "ff-again.xml", "<a>\xFF</a>");
  // The reader's record is made well after the files' last change.
  std::this_thread::sleep_for(std::chrono::nanoseconds(SETTLED_CHANGE_NS) +
                              std::chrono::milliseconds(100));
  std::optional<FileReadFacts> ff;
  std::optional<FileReadFacts> fe;
  std::optional<FileReadFacts> ff_again;
  const auto ff_text = read_text_lossy(dir / "ff.xml", ff);
  const auto fe_text = read_text_lossy(dir / "fe.xml", fe);
  ASSERT_TRUE(read_text_lossy(dir / "ff-again.xml", ff_again).has_value());
  ASSERT_TRUE(ff_text.has_value());
  ASSERT_TRUE(fe_text.has_value());
  EXPECT_EQ(*ff_text, *fe_text);
  ASSERT_TRUE(ff.has_value());
  ASSERT_TRUE(fe.has_value());
  ASSERT_TRUE(ff_again.has_value());
  EXPECT_FALSE(same_bytes_read(*ff, *fe));
  EXPECT_TRUE(same_bytes_read(*ff, *ff_again));
  EXPECT_TRUE(still_as_read(*ff, stat_of(dir / "ff.xml")));

  // Just written, a file is read without facts.
  write_file(dir / "fresh.xml", "<a/>");
  std::optional<FileReadFacts> fresh = FileReadFacts{};
  ASSERT_TRUE(read_text_lossy(dir / "fresh.xml", fresh).has_value());
  EXPECT_FALSE(fresh.has_value());
}

TEST(FilesReadRecord, FindsByPathAndForgetsAPathReadAsTwoVersions) {
  FileReadFacts one;
  one.size = 1;
  FileReadFacts two;
  two.size = 2;
  FilesReadRecord record;
  record.add("Metadata/AudioFile/{a}.xml", one);
  record.add("Metadata/AudioFile/{b}.xml", one);
  record.add("Metadata/AudioFile/{b}.xml", one);
  record.add("Metadata/AudioFile/{c}.xml", one);
  record.add("Metadata/AudioFile/{c}.xml", two);
  record.finish();
  ASSERT_NE(record.find("Metadata/AudioFile/{a}.xml"), nullptr);
  EXPECT_EQ(*record.find("Metadata/AudioFile/{a}.xml"), one);
  ASSERT_NE(record.find("Metadata/AudioFile/{b}.xml"), nullptr);
  EXPECT_EQ(record.find("Metadata/AudioFile/{c}.xml"), nullptr);
  EXPECT_EQ(record.find("Metadata/AudioFile/{A}.xml"), nullptr);
  EXPECT_EQ(record.find("Metadata/AudioFile/{d}.xml"), nullptr);
}

}  // namespace
}  // namespace tolvaric::fmod
