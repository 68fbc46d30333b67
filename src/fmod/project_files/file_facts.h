#pragma once
// What one run (an analysis) has learnt of its files' metadata and of its metadata folders'
// listings from the system, by path, so that a name is looked up once for a fact within the run:
// the open file's query of a reader serves a later look-up of the same file's time, and two stages
// that look at one file or list one folder share one query. A
// record lives for one run only, since the disk may change between runs; whatever must see the
// disk as it is now makes its own look-ups. Safe to share between threads.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvaric::fmod {

// A file's metadata as a query that follows links gives it.
struct FileFacts {
  bool regular = false;
  std::uint64_t size = 0;
  double modifiedMs = 0.0;  // ms since 1970, as modified_time_ms gives it
};

FileFacts file_facts_of(const struct stat& metadata);

class FileFactsRecord {
 public:
  // What a query of the path that follows links gave this run (an open file's own query counts).
  void remember(const std::filesystem::path& path, const struct stat& metadata);

  // What a stat of the path gives: the record's when this run has queried the path already, else
  // queried now and kept. A failed query is kept by no one: the next look-up asks again.
  std::optional<FileFacts> stat(const std::filesystem::path& path);

  // list_xml_files of the folder: the record's when this run has listed it already, else listed
  // now and kept.
  std::vector<std::filesystem::path> xml_files(const std::filesystem::path& folder);

 private:
  // Held across the system's answer too, so that stages asking for one file side by side make
  // one query of it between them.
  std::mutex lock_;
  std::unordered_map<std::string, FileFacts> facts_;
  std::unordered_map<std::string, std::vector<std::filesystem::path>> xml_files_;
};

// FileFactsRecord::stat where a record is given, a plain stat of the path otherwise.
std::optional<FileFacts> stat_file(FileFactsRecord* record, const std::filesystem::path& path);

// FileFactsRecord::xml_files where a record is given, list_xml_files otherwise.
std::vector<std::filesystem::path> list_xml_files(FileFactsRecord* record,
                                                  const std::filesystem::path& folder);

}  // namespace tolvaric::fmod
