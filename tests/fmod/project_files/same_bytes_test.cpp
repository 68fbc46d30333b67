#include "fmod/project_files/same_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

using testing::TempDir;

struct OpenFile {
  int fd;
  explicit OpenFile(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Larger than the comparison's block, so that a difference can sit in a later block.
const std::size_t BIG = (std::size_t{1} << 18) * 2 + 123;

std::string with_byte_changed(std::string text, std::size_t at) {
  text[at] = static_cast<char>(text[at] ^ 1);
  return text;
}

TEST(DescriptorsHoldSameBytes, ComparesWithAndWithoutAKnownSize) {
  const std::string big(BIG, 'w');
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    std::optional<std::uint64_t> size;  // what the caller believes both files hold
    bool same;
  };
  const Case cases[] = {
      {"both empty", "", "", std::nullopt, true},
      {"both empty, size known", "", "", 0, true},
      {"equal small", "abc", "abc", 3, true},
      {"equal small, no size", "abc", "abc", std::nullopt, true},
      {"differ in the last byte", "abc", "abd", 3, false},
      {"one is a prefix of the other", "abc", "abcd", std::nullopt, false},
      // Both grew since their size was seen: still read to the end.
      {"equal, both longer than the size said", "abcdef", "abcdef", 3, true},
      {"differ past the size said", "abcdef", "abcdeX", 3, false},
      {"second longer than the size said", "abc", "abcd", 3, false},
      {"both shorter than the size said", "ab", "ab", 3, true},
      {"equal over several blocks", big, big, BIG, true},
      {"equal over several blocks, no size", big, big, std::nullopt, true},
      {"differ in a later block", big, with_byte_changed(big, BIG - 5), BIG, false},
      {"differ in a later block, no size", big, with_byte_changed(big, BIG - 5), std::nullopt,
       false},
      {"differ in the first byte", big, with_byte_changed(big, 0), BIG, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::write_file(dir / "first", c.first);
    testing::write_file(dir / "second", c.second);
    OpenFile first(dir / "first");
    OpenFile second(dir / "second");
    ASSERT_GE(first.fd, 0);
    ASSERT_GE(second.fd, 0);
    auto same = descriptors_hold_same_bytes(first.fd, second.fd, c.size);
    ASSERT_TRUE(same.has_value()) << c.name;
    EXPECT_EQ(*same, c.same) << c.name;
  }
}

TEST(DescriptorsHoldSameBytes, NamesTheSideWhoseReadFailed) {
  TempDir dir;
  testing::write_file(dir / "file", "abc");
  std::filesystem::create_directory(dir / "folder");
  OpenFile file(dir / "file");
  OpenFile folder(dir / "folder");
  ASSERT_GE(file.fd, 0);
  ASSERT_GE(folder.fd, 0);
  auto second_fails = descriptors_hold_same_bytes(file.fd, folder.fd, 3);
  ASSERT_FALSE(second_fails.has_value());
  EXPECT_FALSE(second_fails.error().inFirst);
  EXPECT_EQ(second_fails.error().error, EISDIR);
  ASSERT_EQ(::lseek(file.fd, 0, SEEK_SET), 0);
  auto first_fails = descriptors_hold_same_bytes(folder.fd, file.fd);
  ASSERT_FALSE(first_fails.has_value());
  EXPECT_TRUE(first_fails.error().inFirst);
  EXPECT_EQ(first_fails.error().error, EISDIR);
}

}  // namespace
}  // namespace tolvaric::fmod
