#pragma once
// The one directory listing of the engine: every entry with its kind, link flag, size and
// modification time, read without following links, in a fixed name order so that every result
// built from a listing is the same on every file system.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

enum class EntryKind {
  File,       // a regular file
  Directory,  // a real folder (never a link to one)
  Link,       // a symbolic link, not followed; see DirectoryEntry::is_link
  Other,      // a device, FIFO or socket
};

struct DirectoryEntry {
  std::string name;  // the entry's name as the file system holds it (bytes, not always UTF-8)
  EntryKind kind = EntryKind::File;
  // Symbolic links stand for the name-surrogate reparse points of other systems: listings skip
  // them, so nothing is ever read or copied through a link.
  bool is_link = false;
  std::uint64_t size = 0;
  double modified_ms = 0.0;  // ms since 1970, 0 when unknown or before 1970
  // The system's error text when the entry's data could not be read (it vanished between the
  // read of the folder and the query, for instance); kind, size and time are then meaningless.
  std::string error;

  bool readable() const { return error.empty(); }
  bool is_directory() const { return kind == EntryKind::Directory; }
};

// Lists a folder. Entries are sorted by their upper-cased name, then by the name's bytes.
// Fails with the system's error text alone (no path) when the folder cannot be opened or read.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> list_directory(
    const std::filesystem::path& folder);

// list_directory's entries with their names, kinds, link flags and errors only (size and
// modified_ms stay 0), in its order. The kind comes from the folder's own record of the entry where
// the file system keeps one there, so most entries cost no query; the others are queried. For
// callers that only pick names by kind.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> list_directory_kinds(
    const std::filesystem::path& folder);

// list_directory_kinds' entries whose names pass `keep`, in the system's order (not sorted); the
// other names are never queried. For a caller that takes names by kind out of a folder of
// thousands, in any order.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> list_directory_kinds_matching(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>& keep);

// list_directory's entries in its order, where the folders and links of the folder's own records
// cost no query (their size and modified_ms stay 0): every other entry is queried as
// list_directory queries it. For a walk that wants the size and time of files only.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> list_directory_for_walk(
    const std::filesystem::path& folder);

// Off: the listings above take no kind from the folder's own records and query every entry, as on
// a file system whose records give no type. For tests of that case; on by default.
void use_directory_entry_types(bool used);

// The entries whose names pass `keep`, each queried as list_directory queries it, in the system's
// order (not sorted); the other names are never queried. For a caller that wants a few names out
// of a folder of thousands. Fails as list_directory does.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> list_directory_matching(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>& keep);

// list_directory_matching with the entries' queries spread over at most `workers` pool workers,
// for a folder of thousands of wanted names that one caller waits on: the same entries, in the
// same (system's) order. Not for callers that already run on the pool.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string>
list_directory_matching_on_pool(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view)>& keep,
                                std::size_t workers);

// Queries the entries of `entries` (a listing of `folder`) at `indices` as list_directory queries
// its entries: each gets its kind, link flag, size and time, or its error. The queries are spread
// over at most `workers` pool workers when there are many. When the folder cannot be opened now,
// each of those entries carries that error. For a caller that listed kinds alone and learns the
// times of most files elsewhere.
void query_listed_entries(const std::filesystem::path& folder, std::vector<DirectoryEntry>& entries,
                          std::span<const std::size_t> indices, std::size_t workers);

// The order of a listing: true when a comes before b.
bool directory_name_is_less(const std::string& a, const std::string& b);

}  // namespace tolvaric::fmod
