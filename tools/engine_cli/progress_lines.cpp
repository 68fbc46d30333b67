/*
 * Turns progress records and plain notes into whole lines on one stream, with one mutex shared by
 * both.
 */
#include "engine_cli/progress_lines.h"

#include "support/json.h"

#include <string>

namespace tolvaric::engine_cli {

void ProgressLines::write(const fmod::Progress& progress) {
  // The JSON is built before the lock is taken, so other threads wait only for the write itself.
  std::string line = to_compact_json(fmod::progress_to_json(progress));
  line += '\n';
  std::lock_guard lock(mutex_);
  stream_.write(line.data(), static_cast<std::streamsize>(line.size()));
  stream_.flush();
}

void ProgressLines::note(std::string_view line) {
  std::lock_guard lock(mutex_);
  stream_.write(line.data(), static_cast<std::streamsize>(line.size()));
  stream_ << '\n';
  stream_.flush();
}

fmod::ProgressCallback ProgressLines::callback() {
  return [this](const fmod::Progress& progress) { write(progress); };
}

}  // namespace tolvaric::engine_cli
