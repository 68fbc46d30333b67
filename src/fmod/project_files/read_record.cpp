#include "fmod/project_files/read_record.h"

#include <algorithm>
#include <ctime>

// The hash is compiled into this file: the engine needs no shared library for it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tolvaric::fmod {

namespace {

std::int64_t ns_of(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::uint64_t path_key(std::string_view relative_path) {
  return XXH3_64bits(relative_path.data(), relative_path.size());
}

}  // namespace

bool still_as_read(const FileReadFacts& facts, const struct stat& now) {
  return S_ISREG(now.st_mode) && static_cast<std::uint64_t>(now.st_size) == facts.size &&
         ns_of(now.st_mtim) == facts.modifiedNs && ns_of(now.st_ctim) == facts.changedNs &&
         static_cast<std::uint64_t>(now.st_ino) == facts.inode &&
         static_cast<std::uint64_t>(now.st_dev) == facts.device;
}

std::optional<FileReadFacts> facts_of_read(const struct stat& seen, std::string_view bytes,
                                           std::int64_t read_at_ns) {
  if (!S_ISREG(seen.st_mode) || static_cast<std::uint64_t>(seen.st_size) != bytes.size()) {
    return std::nullopt;
  }
  // The change time, unlike the modification time, cannot be set back by anyone, so it is the one
  // that tells how long the file has stood as it is.
  if (ns_of(seen.st_ctim) > read_at_ns - SETTLED_CHANGE_NS) return std::nullopt;
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  FileReadFacts facts;
  facts.size = bytes.size();
  facts.modifiedNs = ns_of(seen.st_mtim);
  facts.changedNs = ns_of(seen.st_ctim);
  facts.inode = static_cast<std::uint64_t>(seen.st_ino);
  facts.device = static_cast<std::uint64_t>(seen.st_dev);
  facts.hashLow = hash.low64;
  facts.hashHigh = hash.high64;
  return facts;
}

std::int64_t read_clock_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return ns_of(now);
}

bool same_bytes_read(const FileReadFacts& first, const FileReadFacts& second) {
  return first.size == second.size && first.hashLow == second.hashLow &&
         first.hashHigh == second.hashHigh;
}

void FilesReadRecord::add(std::string_view relative_path, const FileReadFacts& facts) {
  entries_.emplace_back(path_key(relative_path), facts);
}

void FilesReadRecord::finish() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // A key met with two different facts (one path read twice as two versions, or two paths whose
  // hashes clash) says nothing: it is dropped, and its files are read again.
  std::vector<std::pair<std::uint64_t, FileReadFacts>> kept;
  kept.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size();) {
    std::size_t end = i + 1;
    bool agree = true;
    while (end < entries_.size() && entries_[end].first == entries_[i].first) {
      agree = agree && entries_[end].second == entries_[i].second;
      ++end;
    }
    if (agree) kept.push_back(entries_[i]);
    i = end;
  }
  entries_ = std::move(kept);
  entries_.shrink_to_fit();
}

const FileReadFacts* FilesReadRecord::find(std::string_view relative_path) const {
  const std::uint64_t key = path_key(relative_path);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const auto& entry, std::uint64_t k) { return entry.first < k; });
  if (it == entries_.end() || it->first != key) return nullptr;
  return &it->second;
}

}  // namespace tolvaric::fmod
