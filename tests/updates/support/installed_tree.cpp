/*
 * Builds a small installed program tree on disk and turns trees into plain values that a test can
 * compare. One entry list, installed_tree_entries, fills the tree here and can equally be packed
 * into an archive, so both have the same layout. The two listing functions read the disk and
 * change nothing: snapshot_tree goes down through the whole tree, folder_names stays in one
 * folder.
 */
#include "updates/support/installed_tree.h"

#include "updates/installer.h"

#include <algorithm>

namespace tolvaric::testing {

namespace fs = std::filesystem;

void make_installed_tree(const fs::path& root, const std::string& program_text,
                         const std::string& data_text) {
  for (const TarEntry& entry : installed_tree_entries(program_text, data_text)) {
    if (entry.type == '5') {
      fs::create_directories(root / entry.name);
      continue;
    }
    write_file(root / entry.name, entry.data);
    // The mode is set after the write, so bin/tolvaric ends with exactly 0755 whatever the process
    // umask gave the new file.
    fs::permissions(root / entry.name, static_cast<fs::perms>(entry.mode));
  }
}

std::vector<TarEntry> installed_tree_entries(const std::string& program_text,
                                             const std::string& data_text) {
  return {
      {updates::kInstalledTreeMarker, '0', "tolvaric-engine\n", "", 0644},
      {"bin", '5', "", "", 0755},
      {"bin/tolvaric", '0', program_text, "", 0755},
      {"share", '5', "", "", 0755},
      {"share/data.txt", '0', data_text, "", 0644},
  };
}

std::map<std::string, std::string> snapshot_tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // symlink_status does not follow links, so a link is recorded with its target text and not
    // with the content behind it.
    const auto status = it->symlink_status();
    const std::string relative = fs::relative(it->path(), root).string();
    const auto perms = std::to_string(static_cast<unsigned>(status.permissions()));
    if (fs::is_symlink(status))
      out[relative] = "link " + fs::read_symlink(it->path()).string();
    else if (fs::is_directory(status))
      out[relative] = "folder " + perms;
    else
      out[relative] = "file " + perms + " " + read_file(it->path());
  }
  return out;
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

}  // namespace tolvaric::testing
