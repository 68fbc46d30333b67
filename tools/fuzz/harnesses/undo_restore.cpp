// The undo record of a direct apply as the next direct apply finds it: any bytes as the record of
// a scratch project, read and then restored from. In the input, "@PROJECT@" stands for the scratch
// project's folder and "@HASH:<name>@" / "@SIZE:<name>@" for the hash and size of one of its files
// as it is before the restore, so that records which fit the project are within the fuzzer's
// reach. What must hold whatever the record says: nothing outside the project changes; the project
// file never changes; no file appears in the project; and a file of the project changes or goes
// only when the record names it and the file held, before the restore, a content the record says
// the apply wrote there.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "fmod/apply/output_folders.h"
#include "fmod/apply/undo_record.h"
#include "fmod/apply/written_content.h"
#include "fuzz_input.h"

using namespace tolvaric;
using namespace tolvaric::fmod;
namespace fs = std::filesystem;

namespace {

const char* const STAMP = "2025-03-07T14-05-09-123Z";

// The scratch project as every run starts from it: relative path -> bytes.
const std::map<std::string, std::string>& project_files() {
  static const std::map<std::string, std::string> files = {
      {"p.fspro", "<objects>the project</objects>"},
      {"Readme.md", "read me"},
      {"Metadata/Event/{a}.xml", "<objects>a as the apply wrote it</objects>"},
      {"Metadata/Event/{b}.xml", "<objects>b as it always was</objects>"},
      {"Metadata/Event/.{a}.xml.kwelb-tmp-7-1", "half"},
      {"Assets/new/created.wav", "RIFF created by the apply"},
      {"Assets/mine.wav", "RIFF the user's own"},
      {std::string(BACKUP_FOLDER_NAME) + "/" + STAMP + "/Metadata/Event/{a}.xml",
       "<objects>a before the apply</objects>"},
      {std::string(BACKUP_FOLDER_NAME) + "/" + STAMP + "/Readme.md", "another read me"},
  };
  return files;
}

void write_bytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file below the folder: relative path -> bytes (folders and links left out).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) {
      files[fs::relative(it->path(), root).generic_string()] = read_bytes(it->path());
    }
  }
  return files;
}

std::string with_placeholders(std::string text, const fs::path& project) {
  const auto replace_all = [&text](const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  replace_all("@PROJECT@", project.string());
  for (const auto& [name, bytes] : project_files()) {
    const WrittenContent content = content_of_bytes(bytes);
    replace_all("@HASH:" + name + "@", content.hash);
    replace_all("@SIZE:" + name + "@", std::to_string(content.size));
  }
  return text;
}

// Whether the record names the file (as overwritten or created) with that content as written.
bool record_allows_change(const UndoRecord& record, const std::string& name,
                          const std::string& bytes) {
  const WrittenContent content = content_of_bytes(bytes);
  for (const auto* list : {&record.overwrites, &record.creates}) {
    for (const UndoEntry& entry : *list) {
      if (fs::path(entry.path).lexically_normal().generic_string() != name) continue;
      for (const WrittenContent& written : entry.written) {
        if (written == content) return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& scratch = fuzz::scratch_folder();
  const fs::path project = scratch / "project";
  const fs::path outside = scratch / "outside.txt";
  std::error_code ignored;
  fs::remove_all(project, ignored);
  for (const auto& [name, bytes] : project_files())
    write_bytes(project / name, bytes);
  write_bytes(outside, "not the project's");
  const fs::path backups = project / BACKUP_FOLDER_NAME / STAMP;
  const std::string text = with_placeholders(std::string(fuzz::bytes_of(data, size)), project);
  write_bytes(backups / std::string(UNDO_RECORD_FILE_NAME), text);

  // The reader: whatever it accepts comes back the same through its own writer.
  const auto record = parse_undo_record(text);
  if (record && !record->legacy) {
    const auto again = parse_undo_record(undo_record_text(*record));
    fuzz::require(again.has_value(), "a written record is read back");
    fuzz::require(again->state == record->state && again->projectPath == record->projectPath &&
                      again->overwrites == record->overwrites &&
                      again->creates == record->creates && again->folders == record->folders,
                  "a written record reads back as the same record");
  }

  auto before = snapshot(project);
  const auto found = find_unfinished_undo_records(project);
  for (const fs::path& folder : found) {
    (void)restore_from_undo_record(project, folder);
  }
  auto after = snapshot(project);
  fuzz::require(read_bytes(outside) == "not the project's", "nothing outside the project changes");
  const std::string backups_prefix = std::string(BACKUP_FOLDER_NAME) + "/";
  for (const auto& [name, bytes] : after) {
    if (name.starts_with(backups_prefix)) continue;
    fuzz::require(before.contains(name), "no file appears in the project");
  }
  for (const auto& [name, bytes] : before) {
    if (name.starts_with(backups_prefix)) continue;
    const auto now = after.find(name);
    if (now != after.end() && now->second == bytes) continue;
    fuzz::require(name != "p.fspro", "the project file never changes");
    // A cut-off write's temporary file goes with the restore of its file.
    if (name.find(".kwelb-tmp-") != std::string::npos) continue;
    fuzz::require(record && record_allows_change(*record, name, bytes),
                  "a file changes only when the record says the apply wrote what it held");
  }
  return 0;
}
