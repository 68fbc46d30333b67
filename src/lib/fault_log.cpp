/*
 * Turns a caught fault into one time-stamped line on standard error. The overload for exceptions
 * gets its text from fault_description and hands it to the text overload, which builds the whole
 * line before it takes the lock, so threads wait for each other only while writing.
 */
#include "lib/fault_log.h"

#include "support/time_stamp.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace tolvaric {
namespace {

// Long enough for a system error with its path, short enough to stay one readable line.
constexpr std::size_t MAX_FAULT_TEXT = 400;

// Built on first use, so a fault logged during static initialization already finds a working lock.
std::mutex& stderr_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::string fault_description(const std::exception_ptr& fault) {
  // Rethrowing a null pointer is undefined behaviour, so it is answered before the try.
  if (!fault) return "unknown error";
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string internal_fault_line(std::string_view where, std::string_view what) {
  std::string line = format_utc_timestamp(now_unix_ms());
  line += " [tolvaric] internal fault in ";
  line += where;
  line += ": ";
  const std::size_t start = line.size();
  line += what.substr(0, MAX_FAULT_TEXT);
  // A journal reads one record per line.
  for (std::size_t i = start; i < line.size(); ++i) {
    if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
  }
  return line;
}

void log_internal_fault(std::string_view where, std::string_view what) {
  std::string line = internal_fault_line(where, what);
  line += '\n';
  std::lock_guard guard(stderr_lock());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void log_internal_fault(std::string_view where, const std::exception_ptr& fault) {
  log_internal_fault(where, fault_description(fault));
}

}  // namespace tolvaric
