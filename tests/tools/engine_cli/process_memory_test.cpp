#include "engine_cli/process_memory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvaric::engine_cli {
namespace {

TEST(TunablesWithHugePages, AddsTheSettingOnceAndLeavesTheUsersOwnChoice) {
  const struct {
    const char* label;
    std::string current;
    std::optional<std::string> expected;
  } cases[] = {
      {"unset", "", "glibc.malloc.hugetlb=1"},
      {"another setting", "glibc.malloc.arena_max=2",
       "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"two other settings", "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0",
       "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"},
      {"already asked for (the second start)", "glibc.malloc.hugetlb=1", std::nullopt},
      {"turned off by the user", "glibc.malloc.hugetlb=0", std::nullopt},
      {"among others", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2:glibc.pthread.rseq=0",
       std::nullopt},
      {"named without a value", "glibc.malloc.hugetlb", std::nullopt},
      {"a longer name that only starts the same", "glibc.malloc.hugetlbx=1",
       "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
      {"the name as another setting's value", "glibc.x=glibc.malloc.hugetlb",
       "glibc.x=glibc.malloc.hugetlb:glibc.malloc.hugetlb=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(tunables_with_huge_pages(c.current), c.expected);
  }
}

}  // namespace
}  // namespace tolvaric::engine_cli
