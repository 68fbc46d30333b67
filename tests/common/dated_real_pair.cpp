#include "common/dated_real_pair.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace tolvaric::testing {

namespace fs = std::filesystem;

namespace {

// Object folders whose files belong to the mixer or to shared presets, in the order edits are
// taken.
constexpr std::array<std::string_view, 5> EDITED_OBJECT_FOLDERS = {
    "Group", "Return", "VCA", "EffectPreset", "ParameterPreset"};

std::vector<std::string> sorted_xml_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && name.ends_with(".xml")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Inserts the note after the line that opens the file's first object; false when there is none.
bool add_note(const fs::path& file) {
  std::string text = read_file(file);
  const std::size_t open = text.find("<object ");
  if (open == std::string::npos) return false;
  const std::size_t lineEnd = text.find('\n', open);
  if (lineEnd == std::string::npos) return false;
  // A self-closing first object has no body to take the property.
  if (text.compare(lineEnd - 2, 2, "/>") == 0) return false;
  text.insert(lineEnd + 1, dated_edit_note(file.filename().string()));
  write_file(file, text);
  return true;
}

}  // namespace

std::string dated_edit_note(std::string_view fileName) {
  std::string note = "\t\t<property name=\"note\">\n\t\t\t<value>edited by the modder: ";
  note += fileName;
  note += "</value>\n\t\t</property>\n";
  return note;
}

DatedRealProject make_dated_real_project(const fs::path& into, std::string_view name,
                                         const DatedEditOptions& options) {
  DatedRealProject result;
  const fs::path source = real_fixtures_root() / name;
  std::error_code ec;
  if (real_fixtures_root().empty() || !fs::is_directory(source, ec)) {
    ADD_FAILURE() << "real project " << name << " not found";
    return result;
  }
  result.root = into / name;
  fs::create_directories(result.root);
  fs::copy(source, result.root, fs::copy_options::recursive, ec);
  if (ec) {
    ADD_FAILURE() << "copy " << source << ": " << ec.message();
    return result;
  }

  // The shared fixtures carry no write bits; the copy must take edits and dates.
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(result.root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) {
    ADD_FAILURE() << "walk " << result.root << ": " << ec.message();
    return result;
  }
  for (const fs::path& file : files)
    set_mtime_ms(file, DATED_BASE_TIME_MS);

  const fs::path metadata = result.root / "Metadata";
  for (const std::string& file : sorted_xml_names(metadata / "Event")) {
    if (result.editedEventFiles.size() >= options.eventEdits) break;
    if (!options.newerProject.empty() &&
        !fs::exists(options.newerProject / "Metadata" / "Event" / file, ec)) {
      continue;
    }
    const fs::path path = metadata / "Event" / file;
    if (!add_note(path)) continue;
    set_mtime_ms(path, DATED_EDIT_TIME_MS);
    result.editedEventFiles.push_back(fs::path("Metadata") / "Event" / file);
    result.editedEventIds.push_back(file.substr(0, file.size() - 4));
  }
  for (std::string_view folder : EDITED_OBJECT_FOLDERS) {
    for (const std::string& file : sorted_xml_names(metadata / folder)) {
      if (result.editedObjectFiles.size() >= options.objectEdits) break;
      const fs::path path = metadata / folder / file;
      if (!add_note(path)) continue;
      set_mtime_ms(path, DATED_EDIT_TIME_MS);
      result.editedObjectFiles.push_back(fs::path("Metadata") / folder / file);
      result.editedObjectIds.push_back(file.substr(0, file.size() - 4));
    }
  }
  EXPECT_EQ(result.editedEventFiles.size(), options.eventEdits) << name << ": too few event files";
  EXPECT_EQ(result.editedObjectFiles.size(), options.objectEdits)
      << name << ": too few object files";
  return result;
}

}  // namespace tolvaric::testing
