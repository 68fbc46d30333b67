#include "engine_cli/process_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

namespace tolvaric::engine_cli {

namespace {

constexpr std::string_view HUGE_PAGES_NAME = "glibc.malloc.hugetlb";
// Transparent huge pages, asked of the system with madvise for the heaps the allocator grows.
constexpr std::string_view HUGE_PAGES_SETTING = "glibc.malloc.hugetlb=1";

}  // namespace

std::optional<std::string> tunables_with_huge_pages(std::string_view current) {
  // The text is a list of name=value settings separated by colons.
  std::size_t start = 0;
  while (start <= current.size()) {
    std::size_t end = current.find(':', start);
    if (end == std::string_view::npos) end = current.size();
    const std::string_view setting = current.substr(start, end - start);
    if (setting.substr(0, setting.find('=')) == HUGE_PAGES_NAME) return std::nullopt;
    start = end + 1;
  }
  std::string tunables(current);
  if (!tunables.empty()) tunables += ':';
  tunables += HUGE_PAGES_SETTING;
  return tunables;
}

void restart_with_huge_pages(char** argv) {
  const char* current = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> tunables = tunables_with_huge_pages(current ? current : "");
  if (!tunables) return;
  if (::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again (no /proc, for one): this run goes on as it is, and its children see the
  // environment it was given.
  if (current != nullptr) {
    ::setenv("GLIBC_TUNABLES", current, 1);
  } else {
    ::unsetenv("GLIBC_TUNABLES");
  }
}

void keep_freed_memory() {
  // The defaults hand every freed block of 128 KB or more (and the free top of every heap) back
  // to the system; the next block of that size is then fresh pages, each a page fault, and each
  // hand-back a flush of every processor's address cache.
  constexpr int LARGE = 1 << 30;
  ::mallopt(M_MMAP_THRESHOLD, LARGE);
  ::mallopt(M_TRIM_THRESHOLD, LARGE);
  ::mallopt(M_TOP_PAD, 64 << 20);
}

}  // namespace tolvaric::engine_cli
