/*
 * Answers look-ups of file metadata and folder listings from a per-run record, asking the system
 * only on a miss. The free functions take an optional record and query directly when it is null.
 * Keys are the path's text as given, so two spellings of one file make two entries.
 */
#include "fmod/project_files/file_facts.h"

#include "fmod/project_files/file_times.h"
#include "fmod/project_files/metadata_files.h"

namespace tolvaric::fmod {

FileFacts file_facts_of(const struct stat& metadata) {
  return FileFacts{S_ISREG(metadata.st_mode), static_cast<std::uint64_t>(metadata.st_size),
                   modified_time_ms(metadata)};
}

void FileFactsRecord::remember(const std::filesystem::path& path, const struct stat& metadata) {
  const FileFacts facts = file_facts_of(metadata);
  const std::lock_guard guard(lock_);
  // Overwrites an earlier answer: after size 10, remembering size 20 makes stat return 20.
  facts_.insert_or_assign(path.native(), facts);
}

std::optional<FileFacts> FileFactsRecord::stat(const std::filesystem::path& path) {
  const std::lock_guard guard(lock_);
  if (auto found = facts_.find(path.native()); found != facts_.end()) return found->second;
  // The keyword struct is needed, since plain stat names the member function here.
  const std::optional<struct stat> metadata = file_metadata(path);
  if (!metadata) return std::nullopt;
  const FileFacts facts = file_facts_of(*metadata);
  facts_.emplace(path.native(), facts);
  return facts;
}

std::vector<std::filesystem::path> FileFactsRecord::xml_files(const std::filesystem::path& folder) {
  const std::lock_guard guard(lock_);
  if (auto found = xml_files_.find(folder.native()); found != xml_files_.end()) {
    return found->second;
  }
  // Must stay the overload without a record: passing this one would lock lock_ twice, which
  // std::mutex forbids. An empty list is kept too.
  std::vector<std::filesystem::path> files = list_xml_files(folder);
  xml_files_.emplace(folder.native(), files);
  return files;
}

std::vector<std::filesystem::path> list_xml_files(FileFactsRecord* record,
                                                  const std::filesystem::path& folder) {
  if (record != nullptr) return record->xml_files(folder);
  return list_xml_files(folder);
}

std::optional<FileFacts> stat_file(FileFactsRecord* record, const std::filesystem::path& path) {
  if (record != nullptr) return record->stat(path);
  const std::optional<struct stat> metadata = file_metadata(path);
  if (!metadata) return std::nullopt;
  return file_facts_of(*metadata);
}

}  // namespace tolvaric::fmod
