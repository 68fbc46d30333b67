#pragma once
// Installed program trees for the updater tests, and a listing of a tree to compare it whole.

#include "updates/support/packages.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tolvaric::testing {

// Writes a tree: the marker, bin/tolvaric (executable) with the given text, and a data file.
void make_installed_tree(const std::filesystem::path& root, const std::string& program_text,
                         const std::string& data_text);

// The entries of a package holding such a tree.
std::vector<TarEntry> installed_tree_entries(const std::string& program_text,
                                             const std::string& data_text);

// Every entry below a folder: relative path -> kind, permissions and content or link target.
std::map<std::string, std::string> snapshot_tree(const std::filesystem::path& root);

// The names in a folder (the tree's neighbours), sorted.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

}  // namespace tolvaric::testing
