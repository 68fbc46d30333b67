#include "engine_cli/process_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

namespace tolvaric::engine_cli {

namespace {

struct Tunable {
  std::string_view name;
  std::string_view value;
};

constexpr Tunable SETTINGS[] = {
    // Transparent huge pages, asked of the system with madvise for the heaps the allocator grows.
    {"glibc.malloc.hugetlb", "1"},
    // 256 MiB: the stacks of 32 threads of the default 8 MiB.
    {"glibc.pthread.stack_cache_size", "268435456"},
};

// Whether the colon-separated list of name=value settings names `name`.
bool names_setting(std::string_view tunables, std::string_view name) {
  std::size_t start = 0;
  while (start <= tunables.size()) {
    std::size_t end = tunables.find(':', start);
    if (end == std::string_view::npos) end = tunables.size();
    const std::string_view setting = tunables.substr(start, end - start);
    if (setting.substr(0, setting.find('=')) == name) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> tunables_for_one_run(std::string_view current) {
  std::string tunables(current);
  bool added = false;
  for (const Tunable& setting : SETTINGS) {
    if (names_setting(current, setting.name)) continue;
    if (!tunables.empty()) tunables += ':';
    tunables.append(setting.name).append("=").append(setting.value);
    added = true;
  }
  if (!added) return std::nullopt;
  return tunables;
}

void restart_with_tunables(char** argv) {
  const char* current = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> tunables = tunables_for_one_run(current ? current : "");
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
