#include "engine_cli/process_memory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvaric::engine_cli {
namespace {

constexpr const char* OURS = "glibc.malloc.hugetlb=1:glibc.pthread.stack_cache_size=268435456";

TEST(TunablesForOneRun, AddsEachSettingOnceAndLeavesTheUsersOwnChoice) {
  const struct {
    const char* label;
    std::string current;
    std::optional<std::string> expected;
  } cases[] = {
      {"unset", "", OURS},
      {"another setting", "glibc.malloc.arena_max=2",
       std::string("glibc.malloc.arena_max=2:") + OURS},
      {"two other settings", "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0",
       std::string("glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0:") + OURS},
      {"both already asked for (the second start)", OURS, std::nullopt},
      {"both named by the user, in another order",
       "glibc.pthread.stack_cache_size=0:glibc.malloc.hugetlb=0", std::nullopt},
      {"huge pages turned off by the user", "glibc.malloc.hugetlb=0",
       "glibc.malloc.hugetlb=0:glibc.pthread.stack_cache_size=268435456"},
      {"the stack cache chosen by the user", "glibc.pthread.stack_cache_size=1024",
       "glibc.pthread.stack_cache_size=1024:glibc.malloc.hugetlb=1"},
      {"among others",
       "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2:glibc.pthread.rseq=0:"
       "glibc.pthread.stack_cache_size=7",
       std::nullopt},
      {"named without a value", "glibc.malloc.hugetlb:glibc.pthread.stack_cache_size",
       std::nullopt},
      {"a longer name that only starts the same", "glibc.malloc.hugetlbx=1",
       std::string("glibc.malloc.hugetlbx=1:") + OURS},
      {"the name as another setting's value", "glibc.x=glibc.malloc.hugetlb",
       std::string("glibc.x=glibc.malloc.hugetlb:") + OURS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(tunables_for_one_run(c.current), c.expected);
  }
}

}  // namespace
}  // namespace tolvaric::engine_cli
