#pragma once
// The text of a failed file operation as the updater reports it: the path, then the system's words
// for the error number.

#include <cstring>
#include <filesystem>
#include <string>

namespace tolvaric::updates {

inline std::string file_error_text(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

}  // namespace tolvaric::updates
