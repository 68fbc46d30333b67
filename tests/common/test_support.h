#pragma once
// Helpers shared by the test programs: temporary folders, small files, file times, real fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::testing {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating its parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file as bytes; fails the test when it cannot.
std::string read_file(const std::filesystem::path& path);
// Sets a file's modification time, in milliseconds since 1970.
void set_mtime_ms(const std::filesystem::path& path, std::int64_t ms);

// Sets (or, with nullopt, unsets) an environment variable for the life of the object, then puts
// back what was there. Not for use while other threads read the environment.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Takes every permission from a file so that reading it fails, also when the tests run as root:
// the capabilities that let root pass over file permissions are dropped from the effective set of
// the calling thread and of the process pool's threads (threads started meanwhile inherit that)
// and raised again, with the file's permissions, on destruction. locked() is false when the file
// stays readable all the same; the caller then skips.
class UnreadableFile {
 public:
  explicit UnreadableFile(std::filesystem::path path);
  ~UnreadableFile();
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

  bool locked() const { return locked_; }

 private:
  std::filesystem::path path_;
  std::filesystem::perms previous_{};
  bool capabilities_dropped_ = false;
  bool locked_ = false;
};

// The real FMOD Studio projects shared with the team, or an empty path when they are absent.
std::filesystem::path real_fixtures_root();

// Whether the tests run in CI (CI=true), where a missing real fixture folder is a fault of the
// set-up.
bool running_in_ci();

// Runs `work` on a thread of its own held to the first processor this process may use, and waits
// for it: a pool started there runs one worker, so each stage handles its items in list order.
void run_on_one_processor(const std::function<void()>& work);

// The text a writer returns, or "error: " and the message of what it threw.
template <class Write>
std::string text_or_error(Write&& write) {
  try {
    return write();
  } catch (const std::exception& error) {
    return std::string("error: ") + error.what();
  }
}

}  // namespace tolvaric::testing

// Skips the current test when the real fixture projects are not on this machine; fails it instead
// under CI, so that a broken set-up cannot pass the suite by skipping.
#define TOLVARIC_REQUIRE_REAL_FIXTURES()                                                   \
  do {                                                                                     \
    if (::tolvaric::testing::real_fixtures_root().empty()) {                               \
      if (::tolvaric::testing::running_in_ci())                                            \
        GTEST_FAIL() << "real FMOD Studio fixtures not found next to the repository (CI)"; \
      GTEST_SKIP() << "real FMOD Studio fixtures not found next to the repository";        \
    }                                                                                      \
  } while (0)
