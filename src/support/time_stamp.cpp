#include "support/time_stamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tolvaric {

std::int64_t now_unix_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_utc_timestamp(std::int64_t unix_ms) {
  std::int64_t seconds = unix_ms / 1000;
  std::int64_t millis = unix_ms % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(millis));
  return buf;
}

double file_time_to_ms(std::filesystem::file_time_type time) {
  using namespace std::chrono;
  // The file clock has its own epoch (libstdc++ counts from 2174), so go through the system clock.
  const auto ns = duration_cast<nanoseconds>(file_clock::to_sys(time).time_since_epoch()).count();
  if (ns < 0) return 0.0;
  // Whole seconds and the rest apart, so that the rest keeps its precision in the double.
  const auto whole_seconds = ns / 1000000000;
  const auto secs = static_cast<double>(whole_seconds);
  const auto nanos = static_cast<double>(ns % 1000000000);
  return (secs + nanos / 1e9) * 1000.0;
}

}  // namespace tolvaric
