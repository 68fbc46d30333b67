#include "fmod/apply/apply_mode.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tolvaric::fmod {
namespace {

TEST(ApplyModeText, OnlyTheExactDirectTextWritesIntoTheProject) {
  EXPECT_EQ(to_text(ApplyMode::Copy), "copy");
  EXPECT_EQ(to_text(ApplyMode::Direct), "direct");
  EXPECT_EQ(parse_apply_mode("direct"), ApplyMode::Direct);
  // A slip in the text must never turn a copy into a write over the user's project.
  for (std::string_view text : {"copy", "", "Direct", "DIRECT", " direct", "direct ", "directo"}) {
    EXPECT_EQ(parse_apply_mode(text), ApplyMode::Copy) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace tolvaric::fmod
