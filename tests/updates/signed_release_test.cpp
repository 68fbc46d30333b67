/*
 * Holds signed comments against an offered version and a fixed running version, 1.2.1, and
 * compares the exact refusal. A comment is taken when it names the program, a version and the
 * platform, with or without a time after them. The version must be the offered one and newer than
 * the running one. Each row changes few things from a good comment, so its message shows which of
 * these rules refused it.
 */
#include "updates/signed_release.h"

#include <gtest/gtest.h>

namespace tolvaric::updates::signed_release_tests {
namespace {

TEST(SignedRelease, OnlyTheOfferedVersionOfThisPlatformNewerThanTheRunningOneIsTaken) {
  struct Case {
    const char* comment;
    const char* offered;
    const char* error;  // empty: taken
  };
  // Rows that test a later rule must pass the earlier ones. The comment with 1.2.1 is offered as
  // 1.2.1, so the two texts agree and only the comparison with the running version can refuse it.
  // The word latest is likewise offered as latest, so it fails for not being a version, not for
  // differing from the offer.
  const Case cases[] = {
      {"tolvaric-engine 1.3.0 linux-x86_64 2026-12-01T10:00:00Z", "1.3.0", ""},
      {"tolvaric-engine 1.3.0 linux-x86_64", "1.3.0", ""},
      {"tolvaric-engine 1.1.0 linux-x86_64 2026-01-01T10:00:00Z", "1.3.0",
       "The update signature is for version 1.1.0, not the offered 1.3.0"},
      // The same number written otherwise is still not the text the feed named.
      {"tolvaric-engine 1.3 linux-x86_64 2026-12-01T10:00:00Z", "1.3.0",
       "The update signature is for version 1.3, not the offered 1.3.0"},
      {"tolvaric-engine 1.3.0 windows-x86_64 2026-12-01T10:00:00Z", "1.3.0",
       "The update signature is for platform windows-x86_64, not linux-x86_64"},
      {"tolvaric-engine 1.3.0 linux-x86_64-debug", "1.3.0",
       "The update signature is for platform linux-x86_64-debug, not linux-x86_64"},
      // The feed may offer an old version too: the running one is the floor, not the feed.
      {"tolvaric-engine 1.2.1 linux-x86_64 2026-12-01T10:00:00Z", "1.2.1",
       "The update signature is for version 1.2.1, not newer than the running 1.2.1"},
      {"tolvaric-engine 1.0.0 linux-x86_64 2026-12-01T10:00:00Z", "1.0.0",
       "The update signature is for version 1.0.0, not newer than the running 1.2.1"},
      {"release 1.3.0", "1.3.0",
       "The update signature does not name a release of this program: release 1.3.0"},
      {"other-program 1.3.0 linux-x86_64", "1.3.0",
       "The update signature does not name a release of this program: other-program 1.3.0 "
       "linux-x86_64"},
      {"tolvaric-engine 1.3.0", "1.3.0",
       "The update signature does not name a release of this program: tolvaric-engine 1.3.0"},
      {"tolvaric-engine latest linux-x86_64", "latest",
       "The update signature does not name a release of this program: tolvaric-engine latest "
       "linux-x86_64"},
      {"", "1.3.0", "The update signature does not name a release of this program: "},
  };
  for (const Case& c : cases) {
    const auto checked = check_signed_release(c.comment, c.offered, "1.2.1");
    if (*c.error == '\0') {
      EXPECT_TRUE(checked) << c.comment << ": " << checked.error();
    } else {
      // A fatal check, because error() may not be read from a result that succeeded. It ends the
      // whole test, so the rows after it are not tried.
      ASSERT_FALSE(checked) << c.comment;
      EXPECT_EQ(checked.error(), c.error) << c.comment;
    }
  }
}

}  // namespace
}  // namespace tolvaric::updates::signed_release_tests
