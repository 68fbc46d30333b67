#pragma once
// Whether two paths lead to the same folder on disk. Texts alone cannot tell: a symbolic link, a
// bind mount or "a/../b" give one folder many names, and a modder who picks a link to their own
// mod as the "new project" must not have it rewritten as if it were another folder. Nor can the
// texts' letter case tell: on ext4 "Proj" and "proj" are two folders, while on a game drive shared
// with Windows (FAT, exFAT, some NTFS mounts) they are one, so the file system is asked.

#include <filesystem>
#include <optional>

namespace tolvaric::fmod {

// True when both paths exist and lead to one folder: once every link along them is followed, they
// are the same file system object (same device and inode), or, on a file system that folds letter
// case, they are spelled alike once each name is spelled as its folder stores it. FUSE file systems
// hand out an inode per spelling looked up, so there the inodes alone would call "target" and
// "TARGET" two folders.
bool same_folder_on_disk(const std::filesystem::path& a, const std::filesystem::path& b);

// True when the path, or any existing folder above it, is the folder on disk (the path itself need
// not exist yet), looking both up the path as written and up its real location with every link
// followed and every name spelled as the file system stores it.
bool lies_in_folder_on_disk(const std::filesystem::path& path, const std::filesystem::path& folder);

// The real location of an existing path: absolute, every link followed, and on a file system that
// folds letter case each name spelled as its folder lists it ("TARGET" becomes "target" when that
// is the stored name). Nothing when the path cannot be resolved, or when a folder lists no name, or
// more than one, that the looked-up name could stand for.
std::optional<std::filesystem::path> stored_spelling(const std::filesystem::path& path);

}  // namespace tolvaric::fmod
