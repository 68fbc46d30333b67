#pragma once
// What a reader learnt of the files it read whole: the version of each file it read (size, times,
// inode, as the system gave them when it opened the file) and a hash of the bytes. A later stage
// that would read the same file again for its bytes alone asks the system what the file is now;
// while that is still the version read, the bytes are the ones hashed, and reading is not needed.
//
// The hash is the 128-bit XXH3 of the bytes, as the undo record keeps of what an apply wrote: it
// tells two non-hostile files apart; whoever can write a colliding file into a project on purpose
// can as well write the bytes themselves.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvaric::fmod {

struct FileReadFacts {
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  std::uint64_t hashLow = 0;
  std::uint64_t hashHigh = 0;

  bool operator==(const FileReadFacts&) const = default;
};

// How long after its last change a file must have been read for its version to tell its bytes: a
// change within the same tick of the file system's clock (two seconds on FAT) leaves the times
// as they were, so a file read that soon after a change may change again unseen.
inline constexpr std::int64_t SETTLED_CHANGE_NS = 3'000'000'000;

// The facts of a regular file read whole: `seen` is what the system said of it when it was opened,
// `bytes` all that was read from it. None when it is no regular file, when the bytes are not its
// size (it changed while read) or when it changed too shortly before `read_at_ns` (the real-time
// clock's time after the read, in ns since 1970).
std::optional<FileReadFacts> facts_of_read(const struct stat& seen, std::string_view bytes,
                                           std::int64_t read_at_ns);

// The real-time clock now, in ns since 1970, as facts_of_read takes it.
std::int64_t read_clock_ns();

// Whether the file the system describes as `now` is still the version the facts were read from.
bool still_as_read(const FileReadFacts& facts, const struct stat& now);

// Whether two files read hold the same bytes, by their sizes and hashes.
bool same_bytes_read(const FileReadFacts& first, const FileReadFacts& second);

// The facts of the files one reader read, by the path each was read under (project-relative, with
// "/"). A path is looked up by a hash of its text; whatever is found is only believed once the
// file's present version matches it, and two files never share an inode, so a clash of two paths'
// hashes can only make a file be read again.
class FilesReadRecord {
 public:
  // Collects facts; `finish` makes them searchable.
  void add(std::string_view relative_path, const FileReadFacts& facts);
  void finish();

  // The facts read under the path; none when it was not read (or read twice with different
  // facts).
  const FileReadFacts* find(std::string_view relative_path) const;

  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::uint64_t, FileReadFacts>> entries_;
};

}  // namespace tolvaric::fmod
