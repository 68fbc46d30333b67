#include "fmod/project_files/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>

#include "fmod/mod/pool.h"
#include "fmod/project_files/file_times.h"
#include "fmod/project_files/system_error.h"

namespace tolvaric::fmod {
namespace {

// Upper-cased code points, so that "a.xml" and "A.XML" sit together whatever the file system's
// own order. Ill-formed bytes count as U+FFFD; the byte tie-break then keeps the order total.
std::u32string upper_case_key(const std::string& name) {
  std::u32string key;
  key.reserve(name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // ICU's macro steps i inside a condition of its own.
    U8_NEXT(bytes, i, length, c);  // NOLINT(bugprone-inc-dec-in-conditions)
    if (c < 0) c = 0xFFFD;
    key.push_back(static_cast<char32_t>(u_toupper(c)));
  }
  return key;
}

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Off: every folder record reads as one without a type, as some file systems keep them.
std::atomic<bool> entry_types_used{true};

}  // namespace

void use_directory_entry_types(bool used) {
  entry_types_used.store(used, std::memory_order_relaxed);
}

bool directory_name_is_less(const std::string& a, const std::string& b) {
  const auto key_a = upper_case_key(a);
  const auto key_b = upper_case_key(b);
  if (key_a != key_b) return key_a < key_b;
  return a < b;
}

namespace {

struct OpenFolder {
  int fd = -1;
  std::unique_ptr<DIR, DirCloser> dir;
};

[[nodiscard]] std::expected<OpenFolder, std::string> open_folder(
    const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  OpenFolder open{fd, std::unique_ptr<DIR, DirCloser>(::fdopendir(fd))};
  if (!open.dir) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(system_error_text(error));
  }
  return open;
}

// The folder's entries with their names only, in the system's order; with `types`, also the type
// each entry's record in the folder gives (DT_UNKNOWN where the file system gives none).
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> read_names(
    DIR* dir, std::vector<unsigned char>* types = nullptr) {
  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* raw = ::readdir(dir);
    if (raw == nullptr) {
      if (errno != 0) return std::unexpected(system_error_text(errno));
      break;
    }
    if (std::strcmp(raw->d_name, ".") == 0 || std::strcmp(raw->d_name, "..") == 0) continue;
    DirectoryEntry entry;
    entry.name = raw->d_name;
    entries.push_back(std::move(entry));
    if (types != nullptr) types->push_back(raw->d_type);
  }
  return entries;
}

void query_entry(int fd, DirectoryEntry& entry) {
  struct stat metadata {};
  if (::fstatat(fd, entry.name.c_str(), &metadata, AT_SYMLINK_NOFOLLOW) != 0) {
    entry.error = system_error_text(errno);
    return;
  }
  entry.kind = kind_of(metadata.st_mode);
  entry.is_link = entry.kind == EntryKind::Link;
  entry.size = static_cast<std::uint64_t>(metadata.st_size);
  entry.modified_ms = modified_time_ms(metadata);
}

// The kind a folder record's type gives, as a query would give it; nullopt for DT_UNKNOWN.
std::optional<EntryKind> kind_of_type(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::File;
    case DT_DIR:
      return EntryKind::Directory;
    case DT_LNK:
      return EntryKind::Link;
    case DT_UNKNOWN:
      return std::nullopt;
    default:
      return EntryKind::Other;
  }
}

std::vector<DirectoryEntry> sorted_by_keys(std::vector<DirectoryEntry>& entries,
                                           const std::vector<std::u32string>& keys) {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    return entries[a].name < entries[b].name;
  });
  std::vector<DirectoryEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t index : order)
    sorted.push_back(std::move(entries[index]));
  return sorted;
}

// Below this many entries a listing on the pool costs more in threads than it saves.
constexpr std::size_t POOL_LISTING_MIN_ENTRIES = 256;
// The entries one pool task queries.
constexpr std::size_t POOL_LISTING_RUN = 64;

}  // namespace

std::expected<std::vector<DirectoryEntry>, std::string> list_directory(
    const std::filesystem::path& folder) {
  auto open = open_folder(folder);
  if (!open) return std::unexpected(std::move(open.error()));
  auto entries = read_names(open->dir.get());
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (DirectoryEntry& entry : *entries)
    query_entry(open->fd, entry);

  // Keys are built once per entry; large asset folders hold thousands of names.
  std::vector<std::u32string> keys;
  keys.reserve(entries->size());
  for (const auto& entry : *entries)
    keys.push_back(upper_case_key(entry.name));
  return sorted_by_keys(*entries, keys);
}

namespace {

// Runs `query(i)` for every i below `count`, in runs of neighbouring indexes on at most `workers`
// pool workers, or on the calling thread when there are few. Each query touches only its own
// entry; the folder's descriptor the queries use is shared, which the system allows for queries
// relative to it.
void run_queries(std::size_t count, std::size_t workers,
                 const std::function<void(std::size_t)>& query) {
  const auto run = [&](std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end; ++i)
      query(i);
  };
  if (count < POOL_LISTING_MIN_ENTRIES || pool_workers(workers, processor_count()) < 2) {
    run(0, count);
    return;
  }
  std::vector<std::size_t> starts;
  for (std::size_t start = 0; start < count; start += POOL_LISTING_RUN)
    starts.push_back(start);
  parallel_map(starts, workers, {}, [&](std::size_t start) {
    run(start, std::min(start + POOL_LISTING_RUN, count));
    return true;
  });
}

}  // namespace

void query_listed_entries(const std::filesystem::path& folder, std::vector<DirectoryEntry>& entries,
                          std::span<const std::size_t> indices, std::size_t workers) {
  if (indices.empty()) return;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const std::string error = system_error_text(errno);
    for (const std::size_t index : indices)
      entries[index].error = error;
    return;
  }
  run_queries(indices.size(), workers, [&](std::size_t i) {
    DirectoryEntry& entry = entries[indices[i]];
    entry.error.clear();
    query_entry(fd, entry);
  });
  ::close(fd);
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory_matching_on_pool(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>& keep,
    std::size_t workers) {
  auto open = open_folder(folder);
  if (!open) return std::unexpected(std::move(open.error()));
  auto entries = read_names(open->dir.get());
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::erase_if(*entries, [&](const DirectoryEntry& entry) { return !keep(entry.name); });
  run_queries(entries->size(), workers,
              [&](std::size_t i) { query_entry(open->fd, (*entries)[i]); });
  return std::move(*entries);
}

namespace {

// What an entry costs a query for, where the folder's own record gives its type.
enum class QueryOf {
  None,          // kinds only: no entry is queried, size and time stay 0
  AllButFolders  // every entry but folders and links, which keep size and time 0
};

// The folder's entries whose names pass `keep` (every entry without it), in the system's order,
// each with the kind the folder's own record gives, or queried where it gives none or `query`
// asks for the entry's size and time.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> read_kinds(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>* keep,
    QueryOf query) {
  auto open = open_folder(folder);
  if (!open) return std::unexpected(std::move(open.error()));
  std::vector<unsigned char> types;
  auto entries = read_names(open->dir.get(), &types);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // A folder that may be read but not searched gives its names, yet every query of an entry
  // fails: one query of the folder itself tells, and then every entry is queried so that each
  // carries its error as in list_directory.
  struct stat self {};
  const bool searchable = ::fstatat(open->fd, ".", &self, AT_SYMLINK_NOFOLLOW) == 0;
  const bool typed = searchable && entry_types_used.load(std::memory_order_relaxed);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    DirectoryEntry& entry = (*entries)[i];
    if (keep != nullptr && !(*keep)(entry.name)) continue;
    std::optional<EntryKind> kind = typed ? kind_of_type(types[i]) : std::nullopt;
    if (kind && query == QueryOf::AllButFolders && *kind != EntryKind::Directory &&
        *kind != EntryKind::Link) {
      kind.reset();
    }
    if (kind) {
      entry.kind = *kind;
      entry.is_link = *kind == EntryKind::Link;
    } else {
      query_entry(open->fd, entry);
      if (query == QueryOf::None) {
        entry.size = 0;
        entry.modified_ms = 0.0;
      }
    }
    if (kept != i) (*entries)[kept] = std::move(entry);
    ++kept;
  }
  entries->resize(kept);
  return std::move(*entries);
}

[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> sorted_listing(
    std::expected<std::vector<DirectoryEntry>, std::string> entries) {
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::u32string> keys;
  keys.reserve(entries->size());
  for (const DirectoryEntry& entry : *entries)
    keys.push_back(upper_case_key(entry.name));
  return sorted_by_keys(*entries, keys);
}

}  // namespace

std::expected<std::vector<DirectoryEntry>, std::string> list_directory_for_walk(
    const std::filesystem::path& folder) {
  return sorted_listing(read_kinds(folder, nullptr, QueryOf::AllButFolders));
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory_kinds(
    const std::filesystem::path& folder) {
  return sorted_listing(read_kinds(folder, nullptr, QueryOf::None));
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory_kinds_matching(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>& keep) {
  return read_kinds(folder, &keep, QueryOf::None);
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory_matching(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>& keep) {
  return list_directory_matching_on_pool(folder, keep, 1);
}

}  // namespace tolvaric::fmod
