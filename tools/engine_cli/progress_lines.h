#pragma once
// Writes progress records as JSON lines. Analysis ticks arrive from pool workers at the same time,
// so each line is written whole under a lock.

#include "fmod/mod/progress.h"

#include <mutex>
#include <ostream>
#include <string_view>

namespace tolvaric::engine_cli {

class ProgressLines {
 public:
  explicit ProgressLines(std::ostream& stream) : stream_(stream) {}

  void write(const fmod::Progress& progress);
  // A line of plain text (a newline is added), never in the middle of a progress line.
  void note(std::string_view line);

  // A callback that writes to this object; it borrows it.
  fmod::ProgressCallback callback();

 private:
  std::ostream& stream_;
  std::mutex mutex_;
};

}  // namespace tolvaric::engine_cli
