#pragma once
// Reads generated project folders back the simple way (plain string scanning, no generator code),
// so the tests check the files themselves rather than the generator's own idea of them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tolvaric::testing {

struct ReadObject {
  std::string cls;
  std::string id;
  std::map<std::string, std::string> properties;  // first value of each name
  std::map<std::string, std::vector<std::string>> relationships;
};

// Objects of one metadata text, in document order; a byte-order mark and CRLF are accepted.
std::vector<ReadObject> read_objects(std::string text);

// Every regular file below root, relative, "/" separated, sorted by bytes.
std::vector<std::string> list_tree(const std::filesystem::path& root);

// A file's modification time in milliseconds since 1970.
std::int64_t mtime_ms(const std::filesystem::path& path);

// Event paths as FMOD Studio shows them, built from the EventFolder and Event files on disk:
// event path by event id.
std::map<std::string, std::string> event_paths_on_disk(const std::filesystem::path& root);

// Every object id defined in the project's metadata, and every destination id referenced.
std::set<std::string> defined_ids(const std::filesystem::path& root);
std::set<std::string> referenced_ids(const std::filesystem::path& root);

}  // namespace tolvaric::testing
