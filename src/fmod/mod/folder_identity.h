#pragma once
// Whether two paths lead to the same folder on disk. Texts alone cannot tell: a symbolic link, a
// bind mount or "a/../b" give one folder many names, and a modder who picks a link to their own
// mod as the "new project" must not have it rewritten as if it were another folder.

#include <filesystem>

namespace tolvaric::fmod {

// True when both paths exist and, once every link along them is followed, are the same file
// system object (same device and inode).
bool same_folder_on_disk(const std::filesystem::path& a, const std::filesystem::path& b);

// True when the path, or any existing folder above it, is the folder on disk (the path itself need
// not exist yet), looking both up the path as written and up its real location with every link
// followed.
bool lies_in_folder_on_disk(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tolvaric::fmod
