#include "fmod/project_files/file_times.h"

namespace tolvaric::fmod {

double time_spec_to_ms(const struct timespec& time) {
  if (time.tv_sec < 0) return 0.0;
  return (static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9) * 1000.0;
}

double modified_time_ms(const struct stat& metadata) {
  return time_spec_to_ms(metadata.st_mtim);
}

std::optional<struct stat> file_metadata(const std::filesystem::path& path) {
  struct stat metadata {};
  if (::stat(path.c_str(), &metadata) != 0) return std::nullopt;
  return metadata;
}

}  // namespace tolvaric::fmod
