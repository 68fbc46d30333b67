#include "fmod/plan/identical_destination.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Larger than one comparison block, so the two sides are read in several rounds.
std::string big_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

TEST(IdenticalDestination, ComparesTheBytesOfACopyWhateverTheirSize) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  const std::string big = big_text(700'001);
  std::string big_last_differs = big;
  big_last_differs.back() = '#';
  std::string big_middle_differs = big;
  big_middle_differs[big.size() / 2] = '#';

  struct Case {
    const char* name;
    std::string source;
    std::optional<std::string> destination;  // none: a folder stands there
    std::optional<bool> expected;            // none: the check fails
  };
  const Case cases[] = {
      {"small equal", "RIFF1234WAVE", "RIFF1234WAVE", true},
      {"empty", "", "", true},
      {"first byte differs", "xIFF1234WAVE", "RIFF1234WAVE", false},
      {"last byte differs", "RIFF1234WAVx", "RIFF1234WAVE", false},
      {"big equal", big, big, true},
      {"big, last byte differs", big, big_last_differs, false},
      {"big, middle differs", big_middle_differs, big, false},
      {"a folder at the destination", "RIFF", std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Assets/" + std::to_string(n++) + ".wav";
    write_file(donor / name, c.source);
    if (c.destination) {
      write_file(target / name, *c.destination);
    } else {
      fs::create_directories(target / name);
    }
    PlanOperation operation;
    operation.destinationExists = true;
    operation.sourceRelativePath = name;
    operation.destinationRelativePath = name;
    operation.sourceSize = c.source.size();
    operation.destinationSize = c.source.size();
    const CancelFlag cancel{false};
    const IdenticalCheckContext context{donor, target, nullptr, nullptr, &cancel};
    const auto result = check_identical_destination(context, operation);
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, *c.expected);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), std::string("Is a directory"));
    }
  }
}

TEST(IdenticalDestination, ReadsTheFilesAsTheyAreNowNotAsThePlanSawThem) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  write_file(donor / "Assets/a.wav", "RIFF1234");
  write_file(target / "Assets/a.wav", "RIFF1234");
  write_file(donor / "Assets/grown.wav", "RIFF1234");
  write_file(target / "Assets/grown.wav", "RIFF1234-and-more");
  const CancelFlag cancel{false};
  const IdenticalCheckContext context{donor, target, nullptr, nullptr, &cancel};

  PlanOperation operation;
  operation.destinationExists = true;
  operation.sourceRelativePath = "Assets/grown.wav";
  operation.destinationRelativePath = "Assets/grown.wav";
  operation.sourceSize = 8;
  operation.destinationSize = 8;  // the size when the plan looked; the file grew since
  EXPECT_EQ(check_identical_destination(context, operation), false);

  // Both grew alike past a comparison block, and differ only at their new ends.
  const std::string grown = "RIFF1234" + big_text(600'000);
  write_file(donor / "Assets/both.wav", grown + "a");
  write_file(target / "Assets/both.wav", grown + "b");
  write_file(donor / "Assets/alike.wav", grown);
  write_file(target / "Assets/alike.wav", grown);
  for (const auto& [name, same] :
       {std::pair{"Assets/both.wav", false}, {"Assets/alike.wav", true}}) {
    operation.sourceRelativePath = name;
    operation.destinationRelativePath = name;
    EXPECT_EQ(check_identical_destination(context, operation), same) << name;
  }

  // Sizes that differ in the plan need no reading at all.
  operation.sourceRelativePath = "Assets/a.wav";
  operation.destinationRelativePath = "Assets/a.wav";
  operation.destinationSize = 9;
  EXPECT_EQ(check_identical_destination(context, operation), false);

  operation.destinationSize = 8;
  operation.destinationRelativePath = "Assets/missing.wav";
  const auto missing = check_identical_destination(context, operation);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace tolvaric::fmod
