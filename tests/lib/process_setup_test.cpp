#include "lib/process_setup.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace tolvaric {
namespace {

// Larger than any block the C library would ever keep in its heaps by its own rules (its sliding
// limit stops at 32 MiB), so with the defaults it always gets a mapping of its own.
constexpr std::size_t LARGE_BLOCK = std::size_t{64} << 20;

TEST(ConfigureProcess, KeepsLargeBlocksInTheHeapAndFreedMemoryInTheProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps no C library statistics";
#endif
  configure_process();
  const struct mallinfo2 before = ::mallinfo2();
  // Kept where the compiler cannot see that the block is never used, so the calls stay.
  void* volatile block = std::malloc(LARGE_BLOCK);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 1);
  const struct mallinfo2 held = ::mallinfo2();
  EXPECT_EQ(held.hblks, before.hblks) << "the block got a mapping of its own";
  EXPECT_EQ(held.hblkhd, before.hblkhd) << "the block got a mapping of its own";
  std::free(block);
  const struct mallinfo2 after = ::mallinfo2();
  EXPECT_GE(after.arena, held.arena) << "the freed block went back to the system";
}

}  // namespace
}  // namespace tolvaric
